/*
 * Multiplies colour and tint channel by channel without clamping, and asks the canvas groups for
 * their alpha on each call.
 */
#include "platform/engine/ui/Graphic.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/CanvasGroup.h"

namespace Vantor::Engine {

Color Graphic::EffectiveColor() const {
    return {color.r * tint.r, color.g * tint.g, color.b * tint.b,
            color.a * tint.a * CanvasGroup::AlphaAt(gameObject())};
}

}  // namespace Vantor::Engine
