#include "emulator/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace Vantor::Emulator {

namespace {
// Speed over size: the catalogue's text is repetitive enough that the fastest level already
// shrinks it several times over.
constexpr int kLevel = 1;
}  // namespace

DeflatedPart Deflate(std::string_view text, bool last) {
    DeflatedPart part;
    part.length = text.size();
    part.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return part;
    part.blocks.resize(deflateBound(&stream, static_cast<uLong>(text.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(part.blocks.data());
    stream.avail_out = static_cast<uInt>(part.blocks.size());
    deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    part.blocks.resize(part.blocks.size() - stream.avail_out);
    deflateEnd(&stream);
    return part;
}

std::vector<std::shared_ptr<const std::string>> GzipPieces(
    const std::vector<std::shared_ptr<const DeflatedPart>>& parts) {
    static const auto header =
        std::make_shared<const std::string>("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::vector<std::shared_ptr<const std::string>> pieces{header};
    uLong crc = 0;
    uint64_t length = 0;
    for (const auto& part : parts) {
        // Aliases the part's blocks: a cached part is sent without a copy.
        pieces.emplace_back(part, &part->blocks);
        crc = length == 0 ? part->crc
                          : crc32_combine(crc, part->crc, static_cast<z_off_t>(part->length));
        length += part->length;
    }
    std::string trailer(8, '\0');
    for (int i = 0; i < 4; ++i) {
        trailer[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
        trailer[static_cast<size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    pieces.push_back(std::make_shared<const std::string>(std::move(trailer)));
    return pieces;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
    std::string lower(acceptEncoding);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t at = 0;
    while (at < lower.size()) {
        size_t end = lower.find(',', at);
        if (end == std::string::npos) end = lower.size();
        std::string item = lower.substr(at, end - at);
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        const size_t semi = item.find(';');
        const std::string coding = item.substr(0, semi);
        const bool refused = semi != std::string::npos &&
                             (item.substr(semi) == ";q=0" || item.substr(semi) == ";q=0.0" ||
                              item.substr(semi) == ";q=0.00" || item.substr(semi) == ";q=0.000");
        if ((coding == "gzip" || coding == "x-gzip") && !refused) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace Vantor::Emulator
