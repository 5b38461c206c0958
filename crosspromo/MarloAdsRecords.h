#pragma once
// Records of the cross-promotion protocol (member names as on the wire) and the per-project
// table the service builds from the two replies.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/Reflection.h"

namespace Marlowood::MarloAds {

// One promoted game of the first reply (the server may spell the member "Id").
struct CrossPromoId {
    int32_t Project = 0;
    static void Fields(engine::FieldList<CrossPromoId>& f) { f.Add("Project", &CrossPromoId::Project); }
};

// One promotional line of a promoted game; a game may have several.
struct PromoText {
    int32_t Project = 0;
    std::string PromoMessage;
    static void Fields(engine::FieldList<PromoText>& f) {
        f.Add("Project", &PromoText::Project).Add("PromoMessage", &PromoText::PromoMessage);
    }
};

// One creative of the second reply.
struct CrossPromoURL {
    std::string Name;
    int32_t Project = 0;
    int32_t AdType = 0;        // 1 icon, 2 interstitial image, 4 video, 7 interstitial video
    std::string FileLink;      // below the creative base; first segment is the project id
    std::string DownloadLink;  // the promoted game's store page
    static void Fields(engine::FieldList<CrossPromoURL>& f) {
        f.Add("Name", &CrossPromoURL::Name)
            .Add("Project", &CrossPromoURL::Project)
            .Add("AdType", &CrossPromoURL::AdType)
            .Add("FileLink", &CrossPromoURL::FileLink)
            .Add("DownloadLink", &CrossPromoURL::DownloadLink);
    }
};

// What the device knows of one promoted project, in the order of the project list.
struct AdData {
    int32_t project = 0;
    std::optional<std::vector<std::string>> promoMessage;  // none when the project has no line
    std::optional<std::string> name;                       // of the project's first creative record
    std::optional<std::string> iconFileLink;               // of its last icon record
    int32_t interstitialFileCounter = -1;
    std::vector<std::string> interstitialFileLink;  // every image link, empty ones included
    int32_t videoFileCounter = -1;
    std::vector<std::string> videoFileLink;
    int32_t interstitialVideoCounter = -1;
    std::vector<std::string> interstitialVideoLink;
    std::optional<std::string> downloadLink;  // of the project's first creative record
};

}  // namespace Marlowood::MarloAds
