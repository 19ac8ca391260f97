#pragma once
// The studio's Android plug-in classes, registered on the Java bridge for one simulated device:
//   com.vantor.CredentialsPlugin  getCredentials, getValues, WriteValues, WriteCredentials,
//                                 isInstalled, WriteInstalled
//   com.vantor.BackendUtils       getVNID, getVendorIdScope, processEmailLink, IsEmailLink,
//                                 CheckReferral
//   com.vantor.ZadJavaUtils       isAppInstalled
//   com.vantor.SurveySupport      takeSurvey
//
// Shared values, credentials, the "installed" records and the vendor id live in the device's
// shared folder, so every studio app on the same device folder sees them. Credentials files are
// owner-only. Callback proxies ("com.vantor.PluginCallback": onSuccess(String), onError(String))
// are called from the plug-in thread; the referrer reaches the app by SendMessage.
// Lifetime: registers in the constructor and unregisters in the destructor, which also waits for
// the plug-in thread; a callback still pending then is dropped.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/bridge/JavaBridge.h"
#include "platform/plugins/PluginThread.h"
#include "platform/plugins/SharedStore.h"
#include "platform/plugins/SimulatedDevice.h"

namespace Vantor::Backend {
class Auth;
}

namespace Vantor::Plugins {

struct PluginContext {
    std::shared_ptr<SimulatedDevice> device;
    // The running app's package.
    std::string packageName = std::string(SimulatedDevice::kHubPackage);
    // The app's auth client, asked for when a sign-in link is processed (null: not ready yet).
    std::function<Backend::Auth*()> auth;
    // Where CheckReferral delivers the referrer (the app system's object and method).
    std::string referralObject = "zirivaDadoSystem";
    std::string referralMethod = "callbackReferral";
};

struct SurveyRequest {
    std::optional<std::string> email;
    std::string surveyId;
};

class VantorPlugins {
  public:
    static constexpr const char* kCallbackInterface = "com.vantor.PluginCallback";

    VantorPlugins(std::shared_ptr<Engine::JavaBridge> bridge, PluginContext context);
    ~VantorPlugins();
    VantorPlugins(const VantorPlugins&) = delete;
    VantorPlugins& operator=(const VantorPlugins&) = delete;

    // Surveys the app asked to open, in order.
    std::vector<SurveyRequest> Surveys() const;

  private:
    void RegisterCredentials();
    void RegisterBackendUtils();
    void RegisterOthers();
    // The device-wide vendor id and whether it is the shared one.
    std::pair<std::string, bool> VendorId();
    static void Answer(const Engine::JavaObject& callback, bool success, const std::string& text);

    std::shared_ptr<Engine::JavaBridge> m_bridge;
    PluginContext m_context;
    SharedStore m_values;
    SharedStore m_credentials;
    SharedStore m_identity;
    SharedStore m_installed;
    mutable std::mutex m_mutex;
    std::vector<SurveyRequest> m_surveys;
    std::optional<bool> m_sharedId;
    // Shared so that a sign-in finishing on the backend's thread can still find it (or see it
    // stopped) after this object is gone.
    std::shared_ptr<PluginThread> m_thread = std::make_shared<PluginThread>();
};

}  // namespace Vantor::Plugins
