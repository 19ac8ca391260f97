// Outside links: reading and setting parameters, the promotional check and the log form. The log
// form of a log form is the same text (nothing hidden twice, nothing revealed).
#include <cstdlib>

#include "app/links/UrlParams.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Links;
    const auto text = Vantor::Fuzz::AsText(data, size);
    const auto tab = text.find('\t');
    std::string url(text.substr(0, tab));
    const std::string key =
        tab == std::string_view::npos ? "code" : std::string(text.substr(tab + 1));
    (void)GetURLParam(url, key);
    (void)IsVNDynamicLink(url);
    (void)EscapeQueryValue(key);
    const std::string safe = ForLog(url);
    if (ForLog(safe) != safe) std::abort();
    SetURLParam(url, key, "value");
    (void)GetURLParam(url, key);
    return 0;
}
