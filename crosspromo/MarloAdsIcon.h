#pragma once
// The icon view: a promoted game's icon, name and rating; it moves on to the next project
// every IconTime seconds of game time for as long as the icon format is ready again.
#include <string>

#include "crosspromo/MarloAdsViewData.h"
#include "crosspromo/MarloAdsViewSupport.h"
#include "platform/engine/core/Component.h"

namespace Marlowood::MarloAds {

class MarloAds;

class MarloAdsIcon : public engine::Component {
public:
    IconData Components;
    std::string appURL;
    std::string appName;
    float IconTime = 12;
    engine::Ref<MarloAds> _marloAds;

    static void Fields(engine::FieldList<MarloAdsIcon>& f);

    void CreateAd(MarloAds* owner, const std::string& name, const std::string& url);
    void SetAppRating();
    engine::Routine IconTimer();
    void OpenURL();

private:
    engine::RoutineId iconTimer_ = 0;
    ClickBinding download_;
};

}  // namespace Marlowood::MarloAds
