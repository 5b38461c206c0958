/*
 * Counts the connections asked for with a non-empty key and journals each call, passing the key
 * through Journal::Redact.
 */
#include "platform/sdk/StandInAttribution.h"

namespace sdk {

void StandInAttribution::Connect(const std::string& apiKey) {
    if (!apiKey.empty()) ++connections_;
    journal_.Call("attribution", "Connect", {{"apiKey", Journal::Redact(apiKey)}, {"connected", !apiKey.empty()}});
}

}  // namespace sdk
