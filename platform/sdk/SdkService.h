#pragma once
// The stand-in SDKs of one engine run, sharing one journal in the persistent data folder
// ("sdk-journal.jsonl"). Created on first use of an SDK's Instance(); moves the mediation
// stand-in on at the start of every frame by the frame's real time.
#include "platform/engine/core/Engine.h"
#include "platform/sdk/Journal.h"
#include "platform/sdk/StandInAnalytics.h"
#include "platform/sdk/StandInAttribution.h"
#include "platform/sdk/StandInMediation.h"
#include "platform/sdk/StandInNativeServices.h"
#include "platform/sdk/StandInSocialSettings.h"

namespace sdk {

class SdkService final : public engine::EngineService {
public:
    SdkService();
    void OnPhase(engine::FramePhase phase) override;

    Journal& journal() { return journal_; }
    StandInMediation& mediation() { return mediation_; }
    StandInAnalytics& analytics() { return analytics_; }
    StandInAttribution& attribution() { return attribution_; }
    StandInSocialSettings& social() { return social_; }
    StandInNativeServices& native() { return native_; }

    // The running engine's stand-ins.
    static SdkService& Current();

private:
    Journal journal_;
    StandInMediation mediation_;
    StandInAnalytics analytics_;
    StandInAttribution attribution_;
    StandInSocialSettings social_;
    StandInNativeServices native_;
};

}  // namespace sdk
