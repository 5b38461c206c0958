#include "platform/sdk/SdkService.h"

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Time.h"

namespace sdk {
namespace {

// With no data folder the path is empty, which keeps the journal in memory only.
std::string DataFile(const char* name) {
    const std::string& folder = engine::Application::persistentDataFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

// These pointers own nothing: an installed object must stay alive until another one, or nullptr,
// takes its place.
Mediation* installedMediation = nullptr;
Analytics* installedAnalytics = nullptr;
Attribution* installedAttribution = nullptr;
SocialSettings* installedSocial = nullptr;
NativeServices* installedNative = nullptr;

}  // namespace

SdkService::SdkService()
    : journal_(DataFile("sdk-journal.jsonl")),
      mediation_(journal_),
      analytics_(journal_),
      attribution_(journal_),
      social_(journal_),
      native_(journal_, engine::Application::persistentDataFolder()) {
    // The file keeps earlier runs; this line marks where this one begins.
    journal_.Event("journal", "RunStarted");
}

void SdkService::OnPhase(engine::FramePhase phase) {
    // Unscaled time keeps ads loading and playing while the game's own time is slowed or stopped.
    if (phase == engine::FramePhase::Input) mediation_.Tick(engine::Time::unscaledDeltaTime());
}

SdkService& SdkService::Current() { return engine::Engine::Current().Service<SdkService>(); }

Mediation& Mediation::Instance() { return installedMediation ? *installedMediation : SdkService::Current().mediation(); }
void Mediation::Install(Mediation* implementation) { installedMediation = implementation; }

Analytics& Analytics::Instance() { return installedAnalytics ? *installedAnalytics : SdkService::Current().analytics(); }
void Analytics::Install(Analytics* implementation) { installedAnalytics = implementation; }

Attribution& Attribution::Instance() {
    return installedAttribution ? *installedAttribution : SdkService::Current().attribution();
}
void Attribution::Install(Attribution* implementation) { installedAttribution = implementation; }

SocialSettings& SocialSettings::Instance() { return installedSocial ? *installedSocial : SdkService::Current().social(); }
void SocialSettings::Install(SocialSettings* implementation) { installedSocial = implementation; }

NativeServices& NativeServices::Instance() { return installedNative ? *installedNative : SdkService::Current().native(); }
void NativeServices::Install(NativeServices* implementation) { installedNative = implementation; }

}  // namespace sdk
