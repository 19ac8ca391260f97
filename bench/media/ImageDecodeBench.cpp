// Decoding cost of a 512x512 picture, as the hub pays it on the main thread per cached image.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include <jpeglib.h>

#include "platform/engine/media/Texture.h"

namespace {

// Times LoadImage on one generated picture stored as PNG and as JPEG. Picture makes the pixels,
// EncodePng and EncodeJpeg compress them in memory, and Decode runs the shared timed loop over the
// resulting bytes. Encoding stays outside the timing, and no image files are needed.
constexpr int k_size = 512;

// A photo-like picture: smooth gradients with some fine detail, so neither codec has it easy.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> rgba(static_cast<size_t>(k_size) * k_size * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < k_size; ++y) {
        for (int x = 0; x < k_size; ++x) {
            // Unsigned arithmetic wraps, so the fixed seed gives the same picture on every run.
            // The top four bits add 0 to 15 to red, and three bits below them add 0 to 7 to green.
            noise = noise * 1664525u + 1013904223u;
            auto* p = &rgba[(static_cast<size_t>(y) * k_size + x) * 4];
            p[0] = static_cast<uint8_t>(x / 2 + (noise >> 28));
            p[1] = static_cast<uint8_t>(y / 2 + ((noise >> 24) & 7));
            p[2] = static_cast<uint8_t>((x + y) / 4);
            p[3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba) {
    png_image image;
    // libpng expects the fields not set below to be zero, its internal pointer among them.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = k_size;
    image.height = k_size;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call only reports the size needed. The second call writes the data and
    // updates the size, to which the vector is then trimmed.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, the library allocates one and may replace it as the output grows.
    // Pointer and size are final only after jpeg_finish_compress, and the caller has to free the
    // buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = k_size;
    info.image_height = k_size;
    info.input_components = 4;
    // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row =
            const_cast<JSAMPLE*>(&rgba[static_cast<size_t>(info.next_scanline) * k_size * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        Vantor::Engine::Texture texture;
        const bool ok = Vantor::Engine::LoadImage(texture, bytes);
        if (!ok || texture.width != k_size) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(texture.rgba.data());
    }
    state.counters["file_kB"] = static_cast<double>(bytes.size()) / 1024.0;
    // Counts decoded pixels, 512 x 512 x 4 = 1,048,576 bytes per picture, so PNG and JPEG rates
    // compare directly despite different file sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k_size * k_size * 4);
}

void BM_DecodePng512(benchmark::State& state) {
    // Static, so the picture is encoded once even if the library calls this function several times
    // to settle on an iteration count.
    static const auto bytes = EncodePng(Picture());
    Decode(state, bytes);
}

void BM_DecodeJpeg512(benchmark::State& state) {
    static const auto bytes = EncodeJpeg(Picture());
    Decode(state, bytes);
}

}  // namespace

BENCHMARK(BM_DecodePng512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpeg512)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
