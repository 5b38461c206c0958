/*
 * While ApplyTorque is set, adds torque to the cached body every frame, and asks for the parcel's
 * destruction once StartGame is false.
 */
#include "game/delivery/DstryDlvryObj.h"

#include "game/gameplay/GameManager.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/physics/Rigidbody.h"

using Marlowood::Zelkora::GamePlay::GameManager;

void DstryDlvryObj::Fields(engine::FieldList<DstryDlvryObj>& f) { f.Add("ApplyTorque", &DstryDlvryObj::ApplyTorque); }

void DstryDlvryObj::Start() { ObjRigdbdyRef = GetComponent<engine::Rigidbody>(); }

void DstryDlvryObj::Update() {
    if (ApplyTorque) {
        if (engine::Rigidbody* body = ObjRigdbdyRef.Get()) body->AddTorque({0, 1, 0});
    }
    if (!GameManager::Instance().StartGame && sceneObject().activeInHierarchy() && !removalAtPlayEnd) {
        // Destruction comes 0.01 seconds later, so updates may still run in between; the flag
        // keeps them from asking again.
        removalAtPlayEnd = true;
        DestroyObject(0.01f);
    }
}

void DstryDlvryObj::DestroyObject(float destroytime) { engine::Destroy(&sceneObject(), destroytime); }
