#include "platform/plugins/VantorPlugins.h"

#include <nlohmann/json.hpp>
#include <random>

#include "platform/backend/Auth.h"
#include "platform/backend/AuthError.h"
#include "platform/engine/core/Log.h"

namespace Vantor::Plugins {

namespace {

constexpr const char* kCredentials = "com.vantor.CredentialsPlugin";
constexpr const char* kBackendUtils = "com.vantor.BackendUtils";
constexpr const char* kZadJavaUtils = "com.vantor.ZadJavaUtils";
constexpr const char* kSurvey = "com.vantor.SurveySupport";

// Takes four random bits per digit and puts a dash before digits 8, 12, 16 and 20, counted from 0.
// That gives groups of 8-4-4-4-12, 36 characters in all.
std::string NewVendorId() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device rd;
    std::string id;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) id.push_back('-');
        id.push_back(kHex[rd() & 0xf]);
    }
    return id;
}

}  // namespace

VantorPlugins::VantorPlugins(std::shared_ptr<Engine::JavaBridge> bridge, PluginContext context)
    : m_bridge(std::move(bridge)),
      m_context(std::move(context)),
      m_values(m_context.device->SharedDir() / "values.json"),
      m_credentials(m_context.device->SharedDir() / "credentials.json"),
      m_identity(m_context.device->SharedDir() / "identity.json"),
      m_installed(m_context.device->SharedDir() / "installed.json") {
    RegisterCredentials();
    RegisterBackendUtils();
    RegisterOthers();
}

VantorPlugins::~VantorPlugins() {
    // The classes are unregistered before the thread is stopped, because their handlers post to
    // it. Stop() then finishes queued work while the members it uses still exist.
    for (const char* cls : {kCredentials, kBackendUtils, kZadJavaUtils, kSurvey}) {
        m_bridge->UnregisterClass(cls);
    }
    m_thread->Stop();
}

std::vector<SurveyRequest> VantorPlugins::Surveys() const {
    const std::lock_guard lock(m_mutex);
    return m_surveys;
}

void VantorPlugins::RegisterCredentials() {
    auto& b = *m_bridge;
    b.RegisterStatic<std::optional<std::string>()>(kCredentials, "getCredentials", [this] {
        const auto json = m_credentials.Read();
        // A missing or unreadable file reads as {}, so the app gets no value instead of the text
        // "{}".
        if (json.empty()) return std::optional<std::string>();
        return std::optional<std::string>(json.dump());
    });
    b.RegisterStatic<std::optional<std::string>(std::string)>(
        kCredentials, "getValues", [this](const std::string& key) { return m_values.Get(key); });
    b.RegisterStatic<void(std::string, std::string)>(
        kCredentials, "WriteValues", [this](const std::string& key, const std::string& value) {
            // The method returns nothing to Java, so an exception is the only way to report a
            // failed save.
            if (!m_values.Set(key, value)) throw Engine::JavaException("shared values not saved");
        });
    b.RegisterStatic<void(std::string, std::string, std::string)>(
        kCredentials, "WriteCredentials",
        [this](const std::string& email, const std::string& password, const std::string& time) {
            const bool saved = m_credentials.Update([&](nlohmann::json& json) {
                // Assigns the whole document, so the previous login and any other key in the file
                // are dropped.
                json = {{"username", email}, {"password", password}, {"timestamp", time}};
            });
            if (!saved) throw Engine::JavaException("shared credentials not saved");
        });
    b.RegisterStatic<bool(std::string)>(
        kCredentials, "isInstalled", [this](const std::string& pkg) {
            // The studio's apps record themselves, since the package list is not always visible.
            return m_context.device->IsInstalled(pkg) || m_installed.Read().contains(pkg);
        });
    b.RegisterStatic<void(std::string)>(
        kCredentials, "WriteInstalled", [this](const std::string& pkg) {
            if (pkg.empty()) throw Engine::JavaException("empty package name");
            m_installed.Update([&](nlohmann::json& json) { json[pkg] = true; });
        });
}

// Returns the id and whether it is shared between the studio's apps. Reading and creating happen
// inside one locked update, so two apps starting together end up with the same id. If the shared
// save fails, id may already hold a fresh value, which the app's own store then replaces. It stays
// empty only when neither store could run its change. Must be called without m_mutex, which it
// takes at the end.
std::pair<std::string, bool> VantorPlugins::VendorId() {
    std::string id;
    const bool shared = m_identity.Update([&](nlohmann::json& json) {
        if (!json.contains("vendor_id") || !json["vendor_id"].is_string()) {
            json["vendor_id"] = NewVendorId();
        }
        id = json["vendor_id"].get<std::string>();
    });
    if (!shared) {
        // No shared folder: an id of this app alone, which the scope reports.
        SharedStore local(m_context.device->AppDataDir(m_context.packageName) / "vendor_id.json");
        local.Update([&](nlohmann::json& json) {
            if (!json.contains("vendor_id") || !json["vendor_id"].is_string()) {
                json["vendor_id"] = NewVendorId();
            }
            id = json["vendor_id"].get<std::string>();
        });
    }
    const std::lock_guard lock(m_mutex);
    m_sharedId = shared;
    return {id, shared};
}

// Needs no plug-ins object, so work that may run late can use it. A callback that fails is logged,
// not passed on, since nobody is waiting for the result on the plug-in thread.
void VantorPlugins::Answer(const Engine::JavaObject& callback, bool success,
                           const std::string& text) {
    const auto result = callback->Call(success ? "onSuccess" : "onError", text);
    if (!result) Engine::Log::Warning("Plug-ins: callback failed: " + result.Error());
}

void VantorPlugins::RegisterBackendUtils() {
    auto& b = *m_bridge;
    b.RegisterStatic<void(Engine::JavaObject)>(
        kBackendUtils, "getVNID", [this](const Engine::JavaObject& callback) {
            if (!callback || !callback->Implements(kCallbackInterface)) {
                throw Engine::JavaException("getVNID needs a " + std::string(kCallbackInterface));
            }
            m_thread->Post([this, callback] {
                const auto [id, shared] = VendorId();
                if (id.empty()) {
                    Answer(callback, false, "vendor id unavailable");
                } else {
                    Answer(callback, true, id);
                }
            });
        });
    b.RegisterStatic<std::int32_t()>(kBackendUtils, "getVendorIdScope", [this] {
        std::optional<bool> shared;
        {
            const std::lock_guard lock(m_mutex);
            shared = m_sharedId;
        }
        if (!shared) shared = VendorId().second;
        return *shared ? 2 : 1;
    });
    b.RegisterStatic<bool(std::string, bool)>(
        kBackendUtils, "IsEmailLink",
        [](const std::string& url, bool) { return Backend::LooksLikeSignInLink(url); });
    b.RegisterStatic<bool(std::string, std::string, Engine::JavaObject, bool)>(
        kBackendUtils, "processEmailLink",
        [this](const std::string& email, const std::string& url, const Engine::JavaObject& callback,
               bool) {
            if (email.empty() || !Backend::LooksLikeSignInLink(url)) return false;
            if (!callback || !callback->Implements(kCallbackInterface)) return false;
            Backend::Auth* auth = m_context.auth ? m_context.auth() : nullptr;
            if (!auth) return false;
            auto task = auth->SignInWithEmailLinkAsync(email, url);
            std::weak_ptr<PluginThread> thread = m_thread;
            task.OnCompleteAnyThread([task, callback, thread] {
                const auto t = thread.lock();
                if (!t) return;
                t->Post([task, callback] {
                    if (task.IsCompletedSuccessfully()) {
                        Answer(callback, true, task.Result().uid);
                        return;
                    }
                    const auto failure = Backend::AuthFailureOf(task.Fault());
                    Answer(callback, false,
                           failure ? failure->code
                                   : std::string(task.IsCanceled() ? "ERROR_CANCELLED"
                                                                   : "ERROR_INTERNAL_ERROR"));
                });
            });
            return true;
        });
    b.RegisterStatic<void()>(kBackendUtils, "CheckReferral", [this] {
        m_thread->Post([this] {
            const std::string referrer = m_context.device->InstallReferrer(m_context.packageName);
            m_bridge->SendMessage(m_context.referralObject, m_context.referralMethod, referrer);
        });
    });
}

void VantorPlugins::RegisterOthers() {
    // Asks the package list alone, unlike isInstalled above. A package recorded only in
    // installed.json is true there and false here.
    m_bridge->RegisterStatic<bool(std::string)>(
        kZadJavaUtils, "isAppInstalled",
        [this](const std::string& pkg) { return m_context.device->IsInstalled(pkg); });
    m_bridge->RegisterStatic<void(std::optional<std::string>, std::string)>(
        kSurvey, "takeSurvey",
        [this](const std::optional<std::string>& email, const std::string& surveyId) {
            if (surveyId.empty()) throw Engine::JavaException("takeSurvey needs a survey id");
            {
                // Surveys() copies this list under the same mutex, possibly from another thread.
                const std::lock_guard lock(m_mutex);
                m_surveys.push_back({email, surveyId});
            }
            Engine::Log::Debug("SurveySupport: opening survey " + surveyId);
        });
}

}  // namespace Vantor::Plugins
