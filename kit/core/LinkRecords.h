#pragma once
// Link records of the kit's vocabulary; the running game neither fills nor reads them.
#include <string>

#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora {

struct MoreFunURL {
    std::string Platform;
    std::string Link;
    static void Fields(engine::FieldList<MoreFunURL>& f) {
        f.Add("Platform", &MoreFunURL::Platform).Add("Link", &MoreFunURL::Link);
    }
};

struct SocialMediaURL {
    std::string SMName;
    std::string Link;
    static void Fields(engine::FieldList<SocialMediaURL>& f) {
        f.Add("SMName", &SocialMediaURL::SMName).Add("Link", &SocialMediaURL::Link);
    }
};

}  // namespace Marlowood::Zelkora
