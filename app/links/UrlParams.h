#pragma once
// The query operations on outside links: read a parameter, set one, and recognise the studio's
// promotional links. Addresses are parsed with the engine's URL helper; an address that is not
// absolute reads as having no parameters and is never rewritten.

#include <string>

namespace Vantor::Links {

// The decoded value of `paramKey` in the query of `url`; "" when the address is empty or not
// absolute, or the parameter is absent.
std::string GetURLParam(const std::string& url, const std::string& paramKey);
// Sets `key` to `value` (escaped) in the query of `url`, replacing the first existing value or
// appending the parameter; the other parameters keep their order. Nothing for an empty address.
void SetURLParam(std::string& url, const std::string& key, const std::string& value);
// A promotional link: it names the promoted game in "gamePromoted".
bool IsVNDynamicLink(const std::string& url);
// The address as it may be written to a log: the one-time codes and tokens a sign-in link
// carries ("oobCode", "code", "token", "apiKey", or a wrapped link holding one) are replaced.
std::string ForLog(const std::string& url);
// Percent-escapes everything but the unreserved characters.
std::string EscapeQueryValue(const std::string& text);

}  // namespace Vantor::Links
