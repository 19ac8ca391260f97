#pragma once
// What a caller of LiveopsMessaging::FetchMessages tells the library about the user and the app.
// Every callback left empty is replaced by one that logs that it is missing, so the library can
// always call them.
//
// Threading: main thread, like the library.

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/services/Device.h"

namespace Vantor::Dadadez::Messaging {

// A forward declaration is enough here, since the post appears only as a reference in a callback
// signature; code that reads a post needs the full type.
struct RichInboxPost;

using CrossPromoPresentAnalyticDelegate = std::function<void(
    const std::string& campaignId, const std::string& gamePromoted,
    const std::string& promoPlacement, const std::string& sub_placement, int sessionCounter)>;
using CrossPromoClickAnalyticDelegate = CrossPromoPresentAnalyticDelegate;
using CrossPromoErrorAnalyticDelegate = std::function<void(
    const std::string& error, const std::string& campaignId, const std::string& gamePromoted,
    const std::string& promoPlacement, const std::string& sub_placement, int sessionCounter)>;

using Platform = Engine::RuntimePlatform;

// Each object owns its strings and std::function values, so a copy can be changed without altering
// the first. State that a callback captures by pointer or reference is still shared between
// copies, and must outlive them.
class RichInboxFetchOptions {
  public:
    using Action = std::function<void()>;
    using ButtonClick = std::function<void(const RichInboxPost& post, const std::string& url)>;

    // Every argument has a default, so an object made with none is complete: 30 seconds, time 0,
    // no codes, no platform. It is explicit so that a bare number does not silently turn into a
    // set of options.
    explicit RichInboxFetchOptions(
        float timeout = 30, Action onTimeout = {}, ButtonClick onButtonClick = {},
        int utcTimeSeconds = 0, std::optional<std::string> languageCode = std::nullopt,
        std::optional<std::string> countryCode = std::nullopt,
        std::optional<Platform> platform = std::nullopt, std::function<int()> getPlayedDay = {},
        std::function<std::string()> getVendorId = {}, Action callbackBeforeWebView = {},
        Action callbackAfterWebView = {}, CrossPromoPresentAnalyticDelegate crossPromoPresent = {},
        CrossPromoClickAnalyticDelegate crossPromoClick = {},
        CrossPromoErrorAnalyticDelegate crossPromoError = {});

    float Timeout() const { return m_timeout; }
    // Changes the number alone. A default timeout handler that is already installed keeps the
    // seconds it copied; calling SetOnTimeout({}) afterwards makes a new one with the current
    // value.
    void SetTimeout(float seconds) { m_timeout = seconds; }
    const Action& OnTimeout() const { return m_onTimeout; }
    void SetOnTimeout(Action callback);
    // Returns the provider, not the day: the caller needs a second pair of parentheses, as in
    // GetPlayedDay()(), to get the number. GetVendorId works the same way.
    const std::function<int()>& GetPlayedDay() const { return m_getPlayedDay; }
    void SetGetPlayedDay(std::function<int()> provider);
    const std::function<std::string()>& GetVendorId() const { return m_getVendorId; }
    void SetGetVendorId(std::function<std::string()> provider);
    const Action& CallbackBeforeWebView() const { return m_callbackBeforeWebView; }
    void SetCallbackBeforeWebView(Action callback);
    const Action& CallbackAfterWebView() const { return m_callbackAfterWebView; }
    void SetCallbackAfterWebView(Action callback);
    const CrossPromoPresentAnalyticDelegate& SendCrossPromoPresentAnalytic() const {
        return m_present;
    }
    void SetSendCrossPromoPresentAnalytic(CrossPromoPresentAnalyticDelegate callback);
    const CrossPromoClickAnalyticDelegate& SendCrossPromoClickAnalytic() const { return m_click; }
    void SetSendCrossPromoClickAnalytic(CrossPromoClickAnalyticDelegate callback);
    const CrossPromoErrorAnalyticDelegate& SendCrossPromoErrorAnalytic() const { return m_error; }
    void SetSendCrossPromoErrorAnalytic(CrossPromoErrorAnalyticDelegate callback);

    bool handleOpenUrl() const { return m_handleOpenUrl; }
    void SetHandleOpenUrl(bool value) { m_handleOpenUrl = value; }
    const ButtonClick& OnButtonClick() const { return m_onButtonClick; }
    void SetOnButtonClick(ButtonClick callback) { m_onButtonClick = std::move(callback); }

    // Unix seconds; 0 means "now", which the library fills in from its clock when a fetch starts.
    int UtcTimeSeconds() const { return m_utcTimeSeconds; }
    void SetUtcTimeSeconds(int seconds) { m_utcTimeSeconds = seconds; }
    // Kept in lower case.
    const std::optional<std::string>& LanguageCode() const { return m_languageCode; }
    // "EN" is stored as "en", so compare against lower-case text. Passing nullopt clears the code.
    void SetLanguageCode(std::optional<std::string> code);
    const std::optional<std::string>& CountryCode() const { return m_countryCode; }
    void SetCountryCode(std::optional<std::string> code);
    const std::optional<Platform>& platform() const { return m_platform; }
    // Passing nullopt clears an earlier choice, leaving it to the reader of the options to decide
    // what no platform means.
    void SetPlatform(std::optional<Platform> value) { m_platform = value; }
    bool IsTestDevice() const { return false; }

  private:
    float m_timeout = 30;
    // The setters never store an empty function in this field or in the callback fields below it
    // down to m_error. Code added to this class should assign them through the setters to keep
    // that true.
    Action m_onTimeout;
    std::function<int()> m_getPlayedDay;
    std::function<std::string()> m_getVendorId;
    Action m_callbackBeforeWebView;
    Action m_callbackAfterWebView;
    CrossPromoPresentAnalyticDelegate m_present;
    CrossPromoClickAnalyticDelegate m_click;
    CrossPromoErrorAnalyticDelegate m_error;
    bool m_handleOpenUrl = true;
    ButtonClick m_onButtonClick;
    int m_utcTimeSeconds = 0;
    std::optional<std::string> m_languageCode;
    std::optional<std::string> m_countryCode;
    std::optional<Platform> m_platform;
};

// "Android", "iPhone" or "Desktop", as the filter's log lines name platforms.
const char* PlatformName(Platform platform);

}  // namespace Vantor::Dadadez::Messaging
