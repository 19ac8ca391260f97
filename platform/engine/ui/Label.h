#pragma once
// A plain text label: its text is drawn as written, no markup.

#include "platform/engine/ui/TextGraphic.h"

namespace Vantor::Engine {

class Label final : public TextGraphic {
  public:
    static void Describe(FieldSet<Label>& f) { DescribeText(f); }
};

}  // namespace Vantor::Engine
