#pragma once
// On every parcel model: spins a thrown parcel, removes it after its lifetime, and removes
// every parcel as soon as the play is not running.
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
class Rigidbody;
}  // namespace engine

class DstryDlvryObj : public engine::Component {
public:
    bool ApplyTorque = false;  // spin in flight: set at the throw, cleared on delivery

    static void Fields(engine::FieldList<DstryDlvryObj>& f);
    void Start() override;
    void Update() override;

    // Removes the parcel `destroytime` seconds (scaled) later.
    void DestroyObject(float destroytime);

private:
    engine::Ref<engine::Rigidbody> ObjRigdbdyRef;
    bool removalAtPlayEnd = false;  // the end-of-play removal is asked for once
};
