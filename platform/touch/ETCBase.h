#pragma once
// The base of the touch controls: which pointer holds the control, drag and swipe options,
// visibility and activation with their change handling, keyboard simulation through the
// engine's input axes, a registry of live controls, and the per-frame and end-of-frame
// steps a control fills in.
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Reflection.h"

namespace touch {

class ETCBase : public engine::Component {
public:
    int pointId = -1;  // the pointer that holds the control; -1: none
    bool isOnDrag = false;
    bool isSwipeIn = false;   // a finger sliding in from another control takes this one
    bool isSwipeOut = false;  // the finger keeps the control when it slides out
    bool enableKeySimulation = false;
    bool allowSimulationStandalone = false;
    bool visibleOnStandalone = true;

    bool visible() const { return visible_; }
    bool activated() const { return activated_; }
    void SetVisible(bool v);
    void SetActivated(bool a);

    // The controls alive now, in the order they woke.
    static const std::vector<ETCBase*>& Registry();
    static ETCBase* FindControl(const std::string& objectName);

    void OnCreated() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void Fields(engine::FieldList<ETCBase>& f);

protected:
    // Filled in by each control.
    virtual void UpdateControlState() {}
    virtual void DoActionBeforeEndOfFrame() {}
    virtual void SetVisibleChanged(bool /*forceUnvisible*/) {}
    virtual void SetActivatedChanged() {}

    bool visible_ = true;
    bool activated_ = true;

private:
    engine::Routine EndOfFrameLoop();
};

}  // namespace touch
