/*
 * Declares a settings record that keeps app labels and app ids in two lists and journals each
 * change; the getters return copies.
 */
#pragma once
// Our social SDK's settings record.
#include "platform/sdk/Journal.h"
#include "platform/sdk/SocialSettings.h"

namespace sdk {

class StandInSocialSettings final : public SocialSettings {
public:
    explicit StandInSocialSettings(Journal& journal) : journal_(journal) {}
    void SetAppLabel(int index, const std::string& label) override;
    void SetAppId(int index, const std::string& appId) override;
    std::vector<std::string> AppLabels() const override { return labels_; }
    std::vector<std::string> AppIds() const override { return ids_; }

private:
    // Held by reference, so the journal must outlive this object.
    Journal& journal_;
    std::vector<std::string> labels_;
    std::vector<std::string> ids_;
};

}  // namespace sdk
