/*
 * Keeps a list of the existing touch controls and drives each through the frame: Update refreshes
 * its state, and a routine begun in Start runs its action at the end of the frame. The list holds
 * plain pointers without owning them, so OnCreated and OnDestroy must stay paired.
 */
#include "platform/touch/ETCBase.h"

#include <algorithm>

#include "platform/engine/core/SceneObject.h"

namespace touch {
namespace {
std::vector<ETCBase*>& Controls() {
    static std::vector<ETCBase*> controls;
    return controls;
}
}  // namespace

void ETCBase::Fields(engine::FieldList<ETCBase>& f) {
    f.Add("visible", &ETCBase::visible_)
        .Add("activated", &ETCBase::activated_)
        .Add("isSwipeIn", &ETCBase::isSwipeIn)
        .Add("isSwipeOut", &ETCBase::isSwipeOut)
        .Add("enableKeySimulation", &ETCBase::enableKeySimulation)
        .Add("allowSimulationStandalone", &ETCBase::allowSimulationStandalone)
        .Add("visibleOnStandalone", &ETCBase::visibleOnStandalone);
}

const std::vector<ETCBase*>& ETCBase::Registry() { return Controls(); }

// Names need not be unique: the control created first wins, and null means no match.
ETCBase* ETCBase::FindControl(const std::string& objectName) {
    for (ETCBase* c : Controls())
        if (c->name() == objectName) return c;
    return nullptr;
}

void ETCBase::SetVisible(bool v) {
    // Setting the same value again returns early, so the change handler runs only on real changes.
    if (visible_ == v) return;
    visible_ = v;
    SetVisibleChanged(false);
}

void ETCBase::SetActivated(bool a) {
    if (activated_ == a) return;
    activated_ = a;
    SetActivatedChanged();
}

void ETCBase::OnCreated() { Controls().push_back(this); }

void ETCBase::Start() { StartRoutine(EndOfFrameLoop()); }

void ETCBase::Update() { UpdateControlState(); }

void ETCBase::OnDestroy() { std::erase(Controls(), this); }

engine::Routine ETCBase::EndOfFrameLoop() {
    while (true) {
        co_await engine::EndOfFrame();
        // Checked after the wait, so a control disabled during the frame skips its action while
        // the loop keeps running.
        if (isActiveAndEnabled()) DoActionBeforeEndOfFrame();
    }
}

}  // namespace touch
