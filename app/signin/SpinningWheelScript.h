#pragma once
// The busy indicator shown over everything while a backend request runs; turns with game time.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor {

class SpinningWheelScript : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<SpinningWheelScript>& f) {
        f.Field("rotationSpeed", &SpinningWheelScript::rotationSpeed);
    }
    void Update() override;

    float rotationSpeed = 900;  // degrees per second
};

}  // namespace Vantor
