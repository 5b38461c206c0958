/*
 * Copies the main camera's local yaw onto this object each frame and keeps its own pitch and roll.
 * Start takes the camera once; with no camera reference the rotation is left alone.
 */
#include "game/delivery/MoveLandPoint.h"

#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/render/Camera.h"

void MoveLandPoint::Fields(engine::FieldList<MoveLandPoint>& f) { f.Add("CameraTransform", &MoveLandPoint::CameraTransform); }

void MoveLandPoint::Start() {
    if (engine::Camera* camera = engine::Camera::main()) CameraTransform = &camera->transform();
}

void MoveLandPoint::Update() {
    const engine::Transform* camera = CameraTransform.Get();
    if (!camera) return;
    const engine::Vector3 own = transform().localEulerAngles();
    transform().SetLocalEulerAngles({own.x, camera->localEulerAngles().y, own.z});
}
