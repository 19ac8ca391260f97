#pragma once
// Small URL helpers for links and cache paths: the parts of an address, its query values, and
// percent-decoding. Plain functions on text; safe from any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Vantor::Engine::Url {

struct Parts {
    std::string scheme;  // lower-cased
    std::string host;    // lower-cased
    std::string path;    // as written (percent-encoded)
    std::string query;   // after '?', before '#'
};

// False when the address has no "scheme:" prefix.
bool Split(std::string_view url, Parts& out);
// How query names are compared (after percent-decoding): exactly, or with ASCII letters taken
// without their case (the LiveOps documents' links, whose pages read "Param" and "param" alike).
enum class NameCase { Exact, Ignored };

// The first value of `name` in a query string, percent-decoded ('+' read as a space; a malformed
// escape keeps the value as written); nullopt when absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name,
                                      NameCase nameCase = NameCase::Exact);
// Every byte but the unreserved ones (letters, digits, - _ . ~) as %XX, for a query value.
std::string PercentEncode(std::string_view text);
// nullopt when a '%' escape is malformed.
std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace = false);
// `url` with the value of its query's first `key` (names compared percent-decoded) set to
// `value`, or the pair added at the end; the matched pair keeps its name as written (the page
// reads its own spelling), and the other pairs and the fragment are kept as written.
// `plusAsSpace`: a '+' in a name reads as a space.
std::string WithQueryValue(std::string_view url, std::string_view key, std::string_view value,
                           bool plusAsSpace = false, NameCase nameCase = NameCase::Exact);
std::string ToLower(std::string_view text);

}  // namespace Vantor::Engine::Url
