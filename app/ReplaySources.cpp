/*
 * Registers three extra sources for the replay digest, each a function that turns part of the
 * game's state into text and hashes it with Fnv. A source gives 0 while the object it reads does
 * not exist. The text must depend only on the play, not on things that change from run to run,
 * such as addresses. Changing a list of fields or its order changes the hash, so digests taken
 * before no longer compare equal.
 */
#include "app/ReplaySources.h"

#include <sstream>

#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "kit/core/SaveData.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/replay/WorldDigest.h"

namespace app {
namespace {
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

// References are written as the object's name, since its address can differ between two runs of
// the same play; a null reference becomes a JSON null.
engine::WriteContext NamesForReferences() {
    engine::WriteContext ctx;
    ctx.encodeObject = [](const engine::SceneObject* o) { return o ? engine::Json(o->name) : engine::Json(); };
    return ctx;
}
}  // namespace

void RegisterReplaySources() {
    // Clearing first means that a second call does not add the same sources again.
    replay::WorldDigest::ClearSources();
    replay::WorldDigest::AddSource("GameManager", [] {
        // The zero is spelled uint64_t{0} because all returns of a lambda must deduce one type; a
        // plain 0 would not compile.
        if (!GameManager::HasInstance()) return uint64_t{0};
        const GameManager& m = GameManager::Instance();
        std::ostringstream s;
        // The spaces keep neighbours apart: without them 1 and 23 would hash like 12 and 3. GC
        // goes in only as set or not set, as its own fields belong to the next source.
        s << m.CurrentLevel << ' ' << m.CurrentPlayer << ' ' << m.Score << ' ' << m.FirstLaunch << ' ' << m.PlayCount << ' '
          << m.dontShowRateUsInSession << ' ' << m.StartGame << ' ' << m.GamePaused << ' ' << m.PackagesEnd << ' '
          << static_cast<int>(m.NextSceneToLoad) << ' ' << static_cast<bool>(m.GC);
        return replay::Fnv(s.str());
    });
    replay::WorldDigest::AddSource("Zelk_GamePlay", [] {
        if (!GameManager::HasInstance()) return uint64_t{0};
        const Zelk_GamePlay* gc = GameManager::Instance().GC.Get();
        if (!gc) return uint64_t{0};
        engine::WriteContext ctx = NamesForReferences();
        std::ostringstream s;
        // The authored fields, then the play's running state.
        s << engine::WriteRecord(*gc, ctx).dump() << ' ' << gc->currentLevel << ' ' << gc->startCounter << ' '
          << gc->currentSublevel << ' ' << gc->reviveCounter << ' ' << gc->rewardAmount << ' ' << gc->GameEnded << ' '
          << gc->TotalPackages << ' ' << gc->RemainingPackages << ' ' << gc->CruntTrgrCount << ' ' << gc->CruntAccDlvry << ' '
          << gc->TotalTriggersCount << ' ' << gc->TotalAccDeliveries << ' ' << gc->TempAccCal << ' ' << gc->StartFill;
        return replay::Fnv(s.str());
    });
    replay::WorldDigest::AddSource("SaveData", [] {
        if (!SaveData::Instance) return uint64_t{0};
        return replay::Fnv(engine::ToJsonText(*SaveData::Instance));
    });
}

}  // namespace app
