#include "app/liveops/RichInboxFetchOptions.h"

#include <algorithm>
#include <cctype>

#include "app/liveops/LogText.h"
#include "platform/engine/core/Log.h"

namespace Vantor::Dadadez::Messaging {

namespace Log = Engine::Log;

namespace {
// Takes its own copy and changes it in place; an absent code stays absent instead of becoming an
// empty string. The lambda takes unsigned char because std::tolower is undefined for negative
// values, which a plain char can hold for bytes above 127.
std::optional<std::string> Lower(std::optional<std::string> text) {
    if (text)
        std::transform(text->begin(), text->end(), text->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
// One message stands in for both the before and the after callback, so the log line alone does not
// tell which was left out.
void WarnWebView() {
    Log::Warning("[ZAD+]: PauseGameBeforeWebView not implemented");
}
void WarnCrossPromo() {
    Log::Warning("[ZAD+]: CrossPromoPresent not implemented");
}
}  // namespace

RichInboxFetchOptions::RichInboxFetchOptions(
    float timeout, Action onTimeout, ButtonClick onButtonClick, int utcTimeSeconds,
    std::optional<std::string> languageCode, std::optional<std::string> countryCode,
    std::optional<Platform> platform, std::function<int()> getPlayedDay,
    std::function<std::string()> getVendorId, Action callbackBeforeWebView,
    Action callbackAfterWebView, CrossPromoPresentAnalyticDelegate crossPromoPresent,
    CrossPromoClickAnalyticDelegate crossPromoClick,
    CrossPromoErrorAnalyticDelegate crossPromoError) {
    m_handleOpenUrl = true;
    // Must come before SetOnTimeout, whose default handler reads m_timeout; the other way round it
    // would report the member's initial 30 seconds whatever was passed.
    SetTimeout(timeout);
    SetOnTimeout(std::move(onTimeout));
    SetOnButtonClick(std::move(onButtonClick));
    SetUtcTimeSeconds(utcTimeSeconds);
    SetLanguageCode(std::move(languageCode));
    SetCountryCode(std::move(countryCode));
    SetPlatform(platform);
    SetGetPlayedDay(std::move(getPlayedDay));
    SetGetVendorId(std::move(getVendorId));
    SetCallbackBeforeWebView(std::move(callbackBeforeWebView));
    SetCallbackAfterWebView(std::move(callbackAfterWebView));
    SetSendCrossPromoPresentAnalytic(std::move(crossPromoPresent));
    SetSendCrossPromoClickAnalytic(std::move(crossPromoClick));
    SetSendCrossPromoErrorAnalytic(std::move(crossPromoError));
}

void RichInboxFetchOptions::SetOnTimeout(Action callback) {
    if (!callback) {
        // Copied into the lambda rather than read through this, so the handler stays valid when
        // the options object is copied or destroyed. With a timeout of 10 it reports 10, even if
        // SetTimeout(20) is called afterwards.
        const float seconds = m_timeout;
        callback = [seconds] {
            Log::Error(
                Text::Fill("[ZAD+]: Failed to retrieve messages within {0} seconds", seconds));
        };
    }
    m_onTimeout = std::move(callback);
}

void RichInboxFetchOptions::SetGetPlayedDay(std::function<int()> provider) {
    if (!provider)
        provider = [] {
            Log::Error("[ZAD+]: GetPlayedDay not implemented");
            return 0;
        };
    m_getPlayedDay = std::move(provider);
}

void RichInboxFetchOptions::SetGetVendorId(std::function<std::string()> provider) {
    if (!provider)
        provider = [] {
            Log::Error("[ZAD+]: GetVendorId not implemented");
            return std::string();
        };
    m_getVendorId = std::move(provider);
}

void RichInboxFetchOptions::SetCallbackBeforeWebView(Action callback) {
    // The conditional needs one type on both sides, hence the explicit Action around the plain
    // function.
    m_callbackBeforeWebView = callback ? std::move(callback) : Action(WarnWebView);
}

void RichInboxFetchOptions::SetCallbackAfterWebView(Action callback) {
    m_callbackAfterWebView = callback ? std::move(callback) : Action(WarnWebView);
}

void RichInboxFetchOptions::SetSendCrossPromoPresentAnalytic(
    CrossPromoPresentAnalyticDelegate callback) {
    if (!callback)
        callback = [](const std::string&, const std::string&, const std::string&,
                      const std::string&, int) { WarnCrossPromo(); };
    m_present = std::move(callback);
}

void RichInboxFetchOptions::SetSendCrossPromoClickAnalytic(
    CrossPromoClickAnalyticDelegate callback) {
    if (!callback)
        callback = [](const std::string&, const std::string&, const std::string&,
                      const std::string&, int) { WarnCrossPromo(); };
    m_click = std::move(callback);
}

void RichInboxFetchOptions::SetSendCrossPromoErrorAnalytic(
    CrossPromoErrorAnalyticDelegate callback) {
    // One string more than the other two delegates, because the error text comes first.
    if (!callback)
        callback = [](const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, int) { WarnCrossPromo(); };
    m_error = std::move(callback);
}

void RichInboxFetchOptions::SetLanguageCode(std::optional<std::string> code) {
    m_languageCode = Lower(std::move(code));
}

void RichInboxFetchOptions::SetCountryCode(std::optional<std::string> code) {
    m_countryCode = Lower(std::move(code));
}

// Returns string literals, so the pointer needs no freeing. There is no default case, and a value
// outside the three falls through to "Unknown".
const char* PlatformName(Platform platform) {
    switch (platform) {
        case Platform::Android:
            return "Android";
        case Platform::IOS:
            return "iPhone";
        case Platform::Desktop:
            return "Desktop";
    }
    return "Unknown";
}

}  // namespace Vantor::Dadadez::Messaging
