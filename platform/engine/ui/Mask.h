#pragma once
// A rectangular mask: the subtree below is drawn and hit only inside this object's rectangle
// (scroll view viewports). Masks nest by intersection.

#include "platform/engine/core/Component.h"

namespace Vantor::Engine {

class Mask final : public Component {};

}  // namespace Vantor::Engine
