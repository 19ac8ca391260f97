#pragma once
// A loading ring that keeps turning while game time is paused (it follows unscaled time).

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor {

class LoadingCircle : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<LoadingCircle>& f) {
        f.Field("rotateSpeed", &LoadingCircle::rotateSpeed);
    }
    void Start() override;
    void Update() override;

    float rotateSpeed = 250;  // degrees per second

  private:
    Engine::RectTransform* m_rectComponent = nullptr;
};

}  // namespace Vantor
