/*
 * Advances the rotation by speed times frame time, so frame rate doesn't change the pace.
 */
#include "app/signin/SpinningWheelScript.h"

#include "platform/engine/core/RectTransform.h"
#include "platform/engine/core/Time.h"

namespace Vantor {

void SpinningWheelScript::Update() {
    rectTransform().localRotation += rotationSpeed * Engine::Time::deltaTime();
}

}  // namespace Vantor
