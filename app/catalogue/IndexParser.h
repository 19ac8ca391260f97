#pragma once
// Reads a catalogue index document over an existing Index.
//
// Rules: keys match field names exactly; a present key replaces the field, an absent key leaves it;
// unknown keys are ignored; a string that is JSON null is absent. A document that is not JSON, is
// not an object, or holds a value of the wrong JSON type anywhere is refused as a whole: the
// target Index is then left exactly as it was, and the failure's message says where and why.
//
// What a read makes (strings, records' own lists) lives in one block per read, which each of the
// index's lists it filled keeps (CatalogueList.h): reading again replaces the lists the new
// document carries, and a block goes once no list holds it.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/games/CatalogueRecords.h"
#include "platform/engine/core/Expected.h"

namespace Vantor {

Engine::Expected<void> ParseIndex(std::string_view document, Index& index);

// The same, for a document followed by `readableAfter` bytes it owns (a string's spare capacity):
// with enough of them the reader works in place instead of on a padded copy.
Engine::Expected<void> ParseIndex(std::string_view document, size_t readableAfter, Index& index);

template <class S>
requires std::same_as<S, std::string> Engine::Expected<void> ParseIndex(const S& document,
                                                                        Index& index) {
    // A string's buffer holds its capacity and a terminator.
    return ParseIndex(document, document.capacity() - document.size() + 1, index);
}

}  // namespace Vantor
