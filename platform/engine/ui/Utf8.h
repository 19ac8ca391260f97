#pragma once
// UTF-8 text as code points, for editing and measuring typed text. Malformed bytes decode to
// U+FFFD so that bad input never stops an edit.

#include <string>
#include <string_view>

namespace Vantor::Engine::Utf8 {

std::u32string Decode(std::string_view text);
std::string Encode(std::u32string_view text);
std::string Encode(char32_t codePoint);
size_t Length(std::string_view text);

}  // namespace Vantor::Engine::Utf8
