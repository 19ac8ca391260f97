#pragma once
// Keeps its object's subtree laid out left to right when the interface is mirrored (right-to-left
// languages): for content whose order is not reading order, such as a media player's controls or
// a keypad.

#include "platform/engine/core/Component.h"

namespace Vantor::Engine {

class KeepLeftToRightLayout final : public Component {};

}  // namespace Vantor::Engine
