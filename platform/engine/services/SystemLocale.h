#pragma once
// The device's locale as language, script and region subtags.
//
// Threading: plain values and pure functions.

#include <string>
#include <string_view>

namespace Vantor::Engine {

struct SystemLocale {
    std::string language;  // lower case: "zh", "pt"
    std::string script;    // title case, empty when not given: "Hant"
    std::string region;    // upper case, empty when not given: "TW"

    // BCP 47 form: "zh-Hant-TW".
    std::string Tag() const;
    bool operator==(const SystemLocale&) const = default;
};

// Reads BCP 47 tags ("zh-Hant-TW", "pt-BR") and POSIX locale names ("zh_TW.UTF-8",
// "sr_RS@latin"). "C", "POSIX" and unreadable text give "en".
SystemLocale ParseLocale(std::string_view text);

}  // namespace Vantor::Engine
