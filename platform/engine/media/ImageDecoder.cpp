// PNG and JPEG decoding into RGBA8 textures.
//
// Both libraries report fatal errors through callbacks that must not return: libpng's simplified
// API handles that internally, and the JPEG path longjmps back to DecodeJpeg, whose only C++
// object with a destructor is declared before setjmp, so no destructor is skipped.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

// jpeglib.h needs <cstdio> first, and jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

#include "platform/engine/core/Log.h"
#include "platform/engine/media/Texture.h"

namespace Vantor::Engine {

namespace {

// Larger images are refused: a small hostile file could otherwise claim gigabytes of pixels.
constexpr uint64_t k_maxPixels = 8192ull * 8192ull;

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

bool IsPng(std::span<const uint8_t> bytes) {
    static constexpr uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), k_signature, 8) == 0;
}

bool IsJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

bool DimensionsAcceptable(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 &&
           width * height <= k_maxPixels;
}

bool DecodePng(std::span<const uint8_t> bytes, Decoded& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    if (!DimensionsAcceptable(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return true;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level) {
    // A premature end of data makes libjpeg pad the image with grey; treat it as a failure.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<JpegErrors*>(info->err)->truncated = true;
    }
}

void CmykToRgba(const uint8_t* cmyk, uint8_t* rgba, size_t pixels, bool inverted) {
    for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgba += 4) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgba[c] = static_cast<uint8_t>(v * k / 255u);
        }
        rgba[3] = 255;
    }
}

bool DecodeJpeg(std::span<const uint8_t> bytes, Decoded& out) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    errors.truncated = false;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    if (!DimensionsAcceptable(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    out.rgba.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgba.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Adobe writes CMYK inverted; the APP14 marker tells.
    const bool inverted = info.saw_Adobe_marker;
    jpeg_destroy_decompress(&info);
    if (errors.truncated) return false;
    if (cmyk) CmykToRgba(out.rgba.data(), out.rgba.data(), out.rgba.size() / 4, inverted);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    return true;
}

}  // namespace

bool LoadImage(Texture& texture, std::span<const uint8_t> bytes) {
    Decoded decoded;
    bool ok = false;
    if (IsPng(bytes)) {
        ok = DecodePng(bytes, decoded);
    } else if (IsJpeg(bytes)) {
        ok = DecodeJpeg(bytes, decoded);
    }
    if (!ok) return false;
    texture.width = decoded.width;
    texture.height = decoded.height;
    texture.rgba = std::move(decoded.rgba);
    ++texture.version;
    return true;
}

}  // namespace Vantor::Engine
