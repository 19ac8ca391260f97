/*
 * Runs LoadImage on two sample pictures and on a table of damaged or foreign byte strings. A
 * successful load must replace the size and RGBA bytes and raise the texture's version by one; a
 * failed one must leave a new texture exactly as it was constructed. The bad inputs are mostly cut
 * or altered from the same samples, so both groups of tests depend on the sample files in the
 * content directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/media/Texture.h"

namespace Vantor::Engine {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so a missing sample shows up
// as a failed LoadImage. Binary mode keeps line-ending translation from altering the bytes.
std::vector<uint8_t> ReadSample(const char* name) {
    std::ifstream in(std::string(VANTOR_CONTENT_DIR) + "/media/samples/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels are stored row by row with four bytes each. In a 64x48 image, (63, 47) starts at (47 * 64
// + 63) * 4 = 12284, the last four of 12288 bytes. There is no range check, so x and y must lie
// inside the image.
std::array<int, 4> Pixel(const Texture& t, int x, int y) {
    const auto* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void ExpectNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected,
                int tolerance) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

// The state of a default-constructed Texture: 2x2 opaque white, hence 2 * 2 * 4 = 16 bytes of
// 0xff, and version 0 because nothing has been loaded.
bool IsPlaceholder(const Texture& t) {
    return t.width == 2 && t.height == 2 && t.rgba == std::vector<uint8_t>(16, 0xff) &&
           t.version == 0;
}

// The samples are 64x48 with quadrants: red, green / blue, white (half transparent in the PNG).
TEST(ImageDecoderTest, DecodesPngWithSizeAndPixels) {
    Texture texture;
    ASSERT_TRUE(LoadImage(texture, ReadSample("sample.png")));
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 48);
    EXPECT_EQ(texture.rgba.size(), 64u * 48u * 4u);
    EXPECT_EQ(texture.version, 1u);
    ExpectNear(Pixel(texture, 0, 0), {255, 0, 0, 255}, 0);
    ExpectNear(Pixel(texture, 63, 0), {0, 255, 0, 255}, 0);
    ExpectNear(Pixel(texture, 0, 47), {0, 0, 255, 255}, 0);
    ExpectNear(Pixel(texture, 63, 47), {255, 255, 255, 128}, 0);
}

TEST(ImageDecoderTest, DecodesJpegWithSizeAndPixels) {
    Texture texture;
    ASSERT_TRUE(LoadImage(texture, ReadSample("sample.jpg")));
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 48);
    // JPEG is lossy, so the samples sit four pixels in from the left and right edges, away from
    // the quadrant borders, and each channel may be off by 8. It also has no alpha, so the white
    // quadrant comes back opaque here.
    ExpectNear(Pixel(texture, 4, 4), {255, 0, 0, 255}, 8);
    ExpectNear(Pixel(texture, 60, 4), {0, 255, 0, 255}, 8);
    ExpectNear(Pixel(texture, 4, 44), {0, 0, 255, 255}, 8);
    ExpectNear(Pixel(texture, 60, 44), {255, 255, 255, 255}, 8);
}

TEST(ImageDecoderTest, SecondDecodeReplacesTheFirstImage) {
    Texture texture;
    ASSERT_TRUE(LoadImage(texture, ReadSample("sample.png")));
    ASSERT_TRUE(LoadImage(texture, ReadSample("sample.jpg")));
    // Both samples have the same dimensions, so a decoder that appended to the old pixels would
    // show twice this size.
    EXPECT_EQ(texture.rgba.size(), 64u * 48u * 4u);
    EXPECT_EQ(texture.version, 2u);
}

struct BadInput {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<BadInput> BadInputs() {
    const auto png = ReadSample("sample.png");
    const auto jpeg = ReadSample("sample.jpg");
    // Keeps the first n bytes; n must not exceed the size of v.
    auto cut = [](const std::vector<uint8_t>& v, size_t n) {
        return std::vector<uint8_t>(v.begin(), v.begin() + static_cast<long>(n));
    };
    // Takes its input by value, so the sample itself stays intact for the other cases. From index
    // 40 it changes bytes 40, 43, 46 and so on, which leaves the PNG signature and header chunk
    // (33 bytes) readable and damages what follows.
    auto flipped = [](std::vector<uint8_t> v, size_t from) {
        for (size_t i = from; i < v.size(); i += 3) v[i] ^= 0x5a;
        return v;
    };
    return {
        {"Empty", {}},
        {"Text", {'h', 'e', 'l', 'l', 'o'}},
        {"GifSignature", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
        {"PngSignatureOnly", cut(png, 8)},
        {"PngTruncatedHeader", cut(png, 20)},
        {"PngTruncatedData", cut(png, png.size() - 20)},
        {"PngCorruptData", flipped(png, 40)},
        {"JpegSignatureOnly", cut(jpeg, 3)},
        {"JpegTruncatedHeader", cut(jpeg, 40)},
        {"JpegTruncatedData", cut(jpeg, jpeg.size() - 40)},
        {"JpegCorruptHeader", flipped(jpeg, 4)},
    };
}

class ImageDecoderBadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(ImageDecoderBadInputTest, FailsAndLeavesThePlaceholder) {
    Texture texture;
    EXPECT_FALSE(LoadImage(texture, GetParam().bytes));
    EXPECT_TRUE(IsPlaceholder(texture));
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImageDecoderBadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const auto& param) { return std::string(param.param.name); });

// The dimension bytes 00 01 86 a0 are 65536 + 34464 = 100000. At four bytes per pixel the image
// would need 40,000,000,000 bytes, so the refusal has to come before any pixel buffer is
// allocated.
TEST(ImageDecoderTest, RefusesImagesClaimingHugeDimensions) {
    // A valid PNG header claiming 100000x100000 pixels, with no data behind it.
    std::vector<uint8_t> png = {0x89, 'P', 'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                0,    13,  'I',  'H',  'D',  'R',  0,    1,    0x86, 0xa0,
                                0,    1,   0x86, 0xa0, 8,    6,    0,    0,    0};
    png.insert(png.end(), {0x00, 0x00, 0x00, 0x00});  // CRC (wrong, but the size check comes first)
    Texture texture;
    EXPECT_FALSE(LoadImage(texture, png));
    EXPECT_TRUE(IsPlaceholder(texture));
}

}  // namespace
}  // namespace Vantor::Engine
