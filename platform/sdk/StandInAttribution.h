#pragma once
// Our install-attribution SDK: remembers the connections it was asked for.
#include "platform/sdk/Attribution.h"
#include "platform/sdk/Journal.h"

namespace sdk {

class StandInAttribution final : public Attribution {
public:
    explicit StandInAttribution(Journal& journal) : journal_(journal) {}
    void Connect(const std::string& apiKey) override;
    int connections() const { return connections_; }

private:
    Journal& journal_;
    int connections_ = 0;
};

}  // namespace sdk
