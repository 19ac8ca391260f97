#pragma once
// Readers and writers of the LiveOps documents.
//
// The general reader (index, placements, placement counters, games table) matches keys to fields
// exactly first and otherwise ignoring case, ignores unknown keys, leaves absent keys at their
// defaults, takes null for an optional integer, a text or a list, and takes an enumeration as its
// member name or its number. The strict reader (posts and post cache files) matches keys exactly
// and takes only the JSON type of each field. Both refuse a document whose values have the wrong
// type with an error that names the place ("translations[1].body: expected a string"); nothing
// is half-read.
//
// Threading: plain functions, safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/liveops/Records.h"

namespace Vantor::Dadadez::Messaging {

template <class T>
struct ReadResult {
    std::optional<T> value;
    std::string error;  // empty on success
    bool Ok() const { return value.has_value(); }
};

ReadResult<RichInboxIndex> ReadIndex(std::string_view json);
ReadResult<ZADPlacement> ReadPlacements(std::string_view json);
ReadResult<PlacementInstance> ReadPlacementInstance(std::string_view json);
ReadResult<std::vector<GameInfo>> ReadGames(std::string_view json);

ReadResult<RichInboxPost> ReadPost(std::string_view json);
// Every stored field, in the record's order.
std::string WritePost(const RichInboxPost& post);
std::string WritePlacementInstance(const PlacementInstance& instance);

}  // namespace Vantor::Dadadez::Messaging
