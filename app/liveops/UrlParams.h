#pragma once
// Query values of links: reading one, setting one, and recognising cross-promotion links.
//
// Threading: plain functions, safe from any thread.

#include <optional>
#include <string>

namespace Vantor::Dadadez::Messaging {

// The decoded value of the first query pair whose decoded name equals `param` ignoring case;
// empty when absent, for an empty address and for one that is not absolute.
std::string GetURLParam(const std::string& url, const std::string& param);
// The address with `parameterName` (compared ignoring case) set to `parameterValue` (escaped): an
// existing pair keeps its place and its written name, a new one goes last, the other pairs stay
// as written. An address that is not absolute comes back unchanged.
std::string SetURLParam(const std::string& url, const std::string& parameterName,
                        const std::string& parameterValue);
// Whether the address names a promoted game ("gamePromoted").
bool IsVNCrossPromoUrl(const std::string& url);

}  // namespace Vantor::Dadadez::Messaging
