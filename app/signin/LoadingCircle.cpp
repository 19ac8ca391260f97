/*
 * Start caches the rect transform that Update turns; at 250, a frame of 0.02 seconds subtracts 5
 * degrees.
 */
#include "app/signin/LoadingCircle.h"

#include "platform/engine/core/RectTransform.h"
#include "platform/engine/core/Time.h"

namespace Vantor {

void LoadingCircle::Start() {
    m_rectComponent = &rectTransform();
}

void LoadingCircle::Update() {
    if (m_rectComponent)
        m_rectComponent->localRotation -= rotateSpeed * Engine::Time::unscaledDeltaTime();
}

}  // namespace Vantor
