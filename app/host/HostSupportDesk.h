#pragma once
// The support SDK of the simulated device for the app's support desk: the plug-in stand-in,
// asking the backend's support callables for the replies agents posted.
//
// Threading: see platform/plugins/SupportDesk.h.

#include <memory>

#include "app/support/SupportDeskSdk.h"
#include "platform/engine/core/Event.h"

namespace Vantor::Backend {
class App;
}
namespace Vantor::Engine {
class Runtime;
}
namespace Vantor::Plugins {
class SupportDesk;
}

namespace Vantor {

// The device's support SDK, its conversations kept by `backend` (the host's app).
std::shared_ptr<Plugins::SupportDesk> MakeDeviceSupportDesk(std::weak_ptr<Backend::App> backend);

class DeviceSupportDeskSource final : public SupportDeskSdkSource {
  public:
    explicit DeviceSupportDeskSource(std::shared_ptr<Plugins::SupportDesk> desk);
    std::shared_ptr<SupportDeskSdk> Sdk() const override { return m_sdk; }

  private:
    std::shared_ptr<SupportDeskSdk> m_sdk;
};

// Draws the views the device's support SDK opens (FAQ list, article, conversation) over the app,
// as the real SDK shows its own screens; its close button and the back key end them.
[[nodiscard]] Engine::Subscription ShowSupportDeskViews(Engine::Runtime& runtime,
                                                        std::shared_ptr<Plugins::SupportDesk> desk);

}  // namespace Vantor
