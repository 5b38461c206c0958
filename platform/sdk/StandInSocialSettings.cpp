/*
 * Journals each label and id and stores it by index, labels and ids in separate lists that grow
 * independently.
 */
#include "platform/sdk/StandInSocialSettings.h"

namespace sdk {
namespace {
void Put(std::vector<std::string>& slots, int index, const std::string& value) {
    if (index < 0) return;
    // Index 2 in an empty list makes three slots, the first two empty strings. A negative index is
    // journalled by the callers but stores nothing.
    if (slots.size() <= static_cast<size_t>(index)) slots.resize(index + 1);
    slots[index] = value;
}
}  // namespace

void StandInSocialSettings::SetAppLabel(int index, const std::string& label) {
    journal_.Call("social", "SetAppLabel", {{"index", index}, {"label", label}});
    Put(labels_, index, label);
}

void StandInSocialSettings::SetAppId(int index, const std::string& appId) {
    journal_.Call("social", "SetAppId", {{"index", index}, {"appId", appId}});
    Put(ids_, index, appId);
}

}  // namespace sdk
