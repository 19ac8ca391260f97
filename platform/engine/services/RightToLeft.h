#pragma once
// Right-to-left fixing for renderers that only lay text out left to right.
//
// The algorithm, per line (lines split at '\n' are fixed separately; a line without Hebrew or
// Arabic letters is returned unchanged):
//  1. Arabic letters are replaced by their contextual presentation forms (isolated, initial,
//     medial, final; lam-alef ligatures), since the renderer will not shape them.
//  2. The line is cut into clusters (a character with its combining marks) and classed as
//     right-to-left letters, left-to-right letters (Latin and every other script), numbers
//     (European and Arabic-Indic digits) or neutrals (spaces, punctuation).
//  3. Left-to-right runs are maximal stretches of letters and numbers, with the neutrals between
//     two of them ("Wi-Fi 6", "3.5", "v1.2 beta"); they keep their inner order.
//  4. The paragraph direction is right to left: the sequence of clusters and runs is reversed,
//     and brackets outside left-to-right runs are mirrored.
// This is a simplification of the Unicode bidirectional algorithm that gives the expected result
// for interface texts: RTL sentences with embedded Latin words and numbers.
//
// Threading: pure functions.

#include <string>
#include <string_view>

namespace Vantor::Engine {

// True when the text holds any character of the Hebrew or Arabic blocks.
bool ContainsRightToLeft(std::string_view utf8);

// The text in display order for a left-to-right renderer. Invalid UTF-8 bytes become U+FFFD.
std::string FixRightToLeft(std::string_view utf8);

}  // namespace Vantor::Engine
