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

#include <string>
#include <string_view>
#include <vector>

#include "app/liveops/Records.h"
#include "platform/engine/core/Expected.h"

namespace Vantor::Dadadez::Messaging {

// A refused document fails with code "CORRUPT" and the place in its message.
inline constexpr const char* kCorruptDocument = "CORRUPT";

Engine::Expected<RichInboxIndex> ReadIndex(std::string_view json);
Engine::Expected<ZADPlacement> ReadPlacements(std::string_view json);
Engine::Expected<PlacementInstance> ReadPlacementInstance(std::string_view json);
Engine::Expected<std::vector<GameInfo>> ReadGames(std::string_view json);

Engine::Expected<RichInboxPost> ReadPost(std::string_view json);
// Every stored field, in the record's order.
std::string WritePost(const RichInboxPost& post);
std::string WritePlacementInstance(const PlacementInstance& instance);

}  // namespace Vantor::Dadadez::Messaging
