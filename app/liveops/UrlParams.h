#pragma once
// Query values of links: reading one, setting one, and recognising cross-promotion links.
//
// Threading: plain functions, safe from any thread.

#include <string>

namespace Vantor::Dadadez::Messaging {

// The decoded value of the first query pair whose decoded name equals `param` ignoring case;
// empty when absent, for an empty address and for one that is not absolute.
std::string GetURLParam(const std::string& url, const std::string& param);
// The address with `parameterName` set to `parameterValue` (both escaped): an existing name keeps
// its place, a new one goes last. An address that is not absolute comes back unchanged.
std::string SetURLParam(const std::string& url, const std::string& parameterName,
                        const std::string& parameterValue);
// Whether the address names a promoted game ("gamePromoted").
bool IsVNCrossPromoUrl(const std::string& url);

}  // namespace Vantor::Dadadez::Messaging
