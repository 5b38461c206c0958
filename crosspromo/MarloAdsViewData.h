#pragma once
// The UI elements a view's template hands it, as references into the view's own tree.
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/Text.h"

namespace Marlowood::MarloAds {

// The icon view's elements.
struct IconData {
    engine::Ref<engine::Text> Name;            // game name
    engine::Ref<engine::RawImage> Icon;        // icon texture
    engine::Ref<engine::Image> RateStarsFill;  // stars, filled by the rating
    engine::Ref<engine::Text> RateStarsValue;  // review count
    engine::Ref<engine::Button> DownloadBtn;   // opens the store page

    static void Fields(engine::FieldList<IconData>& f) {
        f.Add("Name", &IconData::Name)
            .Add("Icon", &IconData::Icon)
            .Add("RateStarsFill", &IconData::RateStarsFill)
            .Add("RateStarsValue", &IconData::RateStarsValue)
            .Add("DownloadBtn", &IconData::DownloadBtn);
    }
};

// The elements of the other views; a template leaves out what its view does not use.
struct MarloAdData {
    engine::Ref<engine::Text> Name;
    engine::Ref<engine::Text> PromoText;
    engine::Ref<engine::RawImage> Icon;
    engine::Ref<engine::RawImage> AdBG;     // background image
    engine::Ref<engine::RawImage> AdImage;  // main image or video surface
    engine::Ref<engine::Image> RateStarsFill;
    engine::Ref<engine::Text> RateStarsValue;
    engine::Ref<engine::Button> CloseBtn;  // interstitial views
    engine::Ref<engine::Image> CloseFill;  // close delay or video time left
    engine::Ref<engine::Button> DownloadBtn;

    static void Fields(engine::FieldList<MarloAdData>& f) {
        f.Add("Name", &MarloAdData::Name)
            .Add("PromoText", &MarloAdData::PromoText)
            .Add("Icon", &MarloAdData::Icon)
            .Add("AdBG", &MarloAdData::AdBG)
            .Add("AdImage", &MarloAdData::AdImage)
            .Add("RateStarsFill", &MarloAdData::RateStarsFill)
            .Add("RateStarsValue", &MarloAdData::RateStarsValue)
            .Add("CloseBtn", &MarloAdData::CloseBtn)
            .Add("CloseFill", &MarloAdData::CloseFill)
            .Add("DownloadBtn", &MarloAdData::DownloadBtn);
    }
};

}  // namespace Marlowood::MarloAds
