#pragma once
// Gzip bodies made of a large part compressed once and small parts compressed per answer: deflate
// streams that end on a full flush can follow one another (none refers back past its start), so a
// cached part is spliced between fresh ones without compressing it again.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Emulator {

// A text compressed on its own as raw deflate blocks that end on a full flush (not final).
struct DeflatedPart {
    std::string blocks;
    uint32_t crc = 0;     // CRC-32 of the text
    uint64_t length = 0;  // of the text
};

DeflatedPart Deflate(std::string_view text, bool last = false);

// The gzip member for `parts` in order; the last one must have been deflated with `last`.
// Returned as pieces: header, each part's blocks, trailer.
std::vector<std::shared_ptr<const std::string>> GzipPieces(
    const std::vector<std::shared_ptr<const DeflatedPart>>& parts);

// True when the request's Accept-Encoding names gzip (without q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace Vantor::Emulator
