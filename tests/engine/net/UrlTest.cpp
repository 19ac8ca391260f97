/*
 * Checks how addresses are split, how query values are read and how one value is replaced, mostly
 * through tables of input and expected text. Reading decodes names and values, while rewriting
 * leaves the parts it does not change as they were written, apart from empty pieces. Names are
 * matched by exact case unless the caller asks otherwise.
 */
#include <gtest/gtest.h>

#include "platform/engine/net/Url.h"

namespace Vantor::Engine {
namespace {

// In rows where ok is false the loop stops after the return value, so the remaining fields are
// only placeholders.
struct SplitCase {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    const char* path;
    const char* query;
};

TEST(UrlTest, SplitsAddressesIntoTheirParts) {
    // The first row shows that scheme and host are lowered while the path keeps its case, and that
    // user, port and fragment appear in none of the checked parts. An address without slashes
    // after the scheme, like the mailto one, has an empty host and keeps its remainder as the
    // path.
    const SplitCase cases[] = {
        {"HTTPS://User@Example.COM:8443/a/B?x=1#frag", true, "https", "example.com", "/a/B", "x=1"},
        {"vantorplus://game?id=skyfarm", true, "vantorplus", "game", "", "id=skyfarm"},
        {"mailto:someone@example.com", true, "mailto", "", "someone@example.com", ""},
        {"no scheme here", false, "", "", "", ""},
        {":missing", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        Url::Parts parts;
        EXPECT_EQ(Url::Split(c.url, parts), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(parts.scheme, c.scheme) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(parts.query, c.query) << c.url;
    }
}

TEST(UrlTest, QueryValuesAreDecodedAndTheFirstOneWins) {
    const std::string query = "a=1&name=J%C3%B6rg+B&a=2&flag&bad=%zz";
    EXPECT_EQ(Url::QueryValue(query, "a"), "1");
    EXPECT_EQ(Url::QueryValue(query, "name"), "J\xC3\xB6rg B");
    // A name without an equals sign counts as present with an empty value, unlike a missing name,
    // which gives nullopt.
    EXPECT_EQ(Url::QueryValue(query, "flag"), "");
    EXPECT_EQ(Url::QueryValue(query, "bad"), "%zz");  // a malformed escape is kept as written
    EXPECT_EQ(Url::QueryValue(query, "missing"), std::nullopt);
    // Decoding on its own rejects a cut-off escape, where QueryValue falls back to the written
    // text. A plus becomes a space only when the second argument asks for it.
    EXPECT_EQ(Url::PercentDecode("100%"), std::nullopt);
    EXPECT_EQ(Url::PercentDecode("a+b"), "a+b");
    EXPECT_EQ(Url::PercentDecode("a+b", true), "a b");
}

TEST(UrlTest, WithQueryValueReplacesTheFirstMatchOrAppendsAndKeepsTheRest) {
    // The third row drops the empty piece between two ampersands but keeps %20x as written. In the
    // fourth, v%65ndor matches vendor once decoded, yet keeps its spelling. An empty query before
    // a fragment gains no stray ampersand.
    const struct {
        const char* url;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"https://h/p", "k", "v", "https://h/p?k=v"},
        {"https://h/p?a=1&k=old&k=2#top", "k", "new", "https://h/p?a=1&k=new&k=2#top"},
        {"https://h/p?a=%20x&&b", "k", "a b&c", "https://h/p?a=%20x&b&k=a%20b%26c"},
        {"https://h/p?v%65ndor=1", "vendor", "9", "https://h/p?v%65ndor=9"},
        {"https://h/p?K=1", "k", "2", "https://h/p?K=1&k=2"},
        {"https://h/p?#frag", "k", "v", "https://h/p?k=v#frag"},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::WithQueryValue(c.url, c.key, c.value), c.expected);
}

TEST(UrlTest, NamesMayBeComparedWithoutTheirCase) {
    constexpr auto kIgnored = Url::NameCase::Ignored;
    EXPECT_EQ(Url::QueryValue("Utm_Campaign=spring&utm_campaign=x", "UTM_campaign", kIgnored),
              "spring");
    EXPECT_EQ(Url::QueryValue("Utm_Campaign=spring", "utm_campaign"), std::nullopt);
    // The first match keeps its written name; later spellings and bare pieces stay as they were.
    EXPECT_EQ(
        Url::WithQueryValue("https://h/p?x&PARAM=1&param=2#f", "param", "a b", true, kIgnored),
        "https://h/p?x&PARAM=a%20b&param=2#f");
    // The plus in the written name is matched as a space, and the name is again left as it was.
    EXPECT_EQ(Url::WithQueryValue("https://h/p?my+key=1", "MY KEY", "2", true, kIgnored),
              "https://h/p?my+key=2");
}

}  // namespace
}  // namespace Vantor::Engine
