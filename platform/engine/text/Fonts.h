#pragma once
// Font faces for shaping, and the choice of face for each character.
//
// A face is one font file opened for HarfBuzz at its design scale (positions in font units). The
// collection holds the faces the app draws with: a Latin face (DejaVu Sans, which also covers
// Greek, Cyrillic, Hebrew and most symbols) in four styles, and an Arabic face (Noto Sans Arabic
// UI, which reads better than DejaVu's Arabic) in two. Arabic letters go to the Arabic face;
// digits, spaces and punctuation stay with the face of the text around them when it has the
// glyph; everything else goes to the Latin face. A missing file falls back to the Latin regular
// face, and a collection with no loadable face lays text out as nothing (error() says why).
//
// Threading: faces are immutable once opened; the collection is safe to read from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct hb_font_t;
struct hb_face_t;

namespace Vantor::Engine::Text {

struct FontStyle {
    bool bold = false;
    bool italic = false;
    bool operator==(const FontStyle&) const = default;
};

class FontFace {
  public:
    // Null when the file is missing or not a font.
    static std::shared_ptr<const FontFace> Open(const std::filesystem::path& file);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    hb_font_t* font() const { return m_font; }  // scaled to font units
    int unitsPerEm() const { return m_upem; }
    // Vertical metrics in font units: ascender above the baseline (positive), descender below it
    // (negative), and the gap between lines.
    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; }
    int lineGap() const { return m_lineGap; }
    bool HasGlyph(char32_t codePoint) const;

  private:
    FontFace() = default;
    std::filesystem::path m_file;
    hb_face_t* m_face = nullptr;
    hb_font_t* m_font = nullptr;
    int m_upem = 1000;
    int m_ascender = 800;
    int m_descender = -200;
    int m_lineGap = 0;
};

using FontFacePtr = std::shared_ptr<const FontFace>;

struct FontFiles {
    std::filesystem::path regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::filesystem::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::filesystem::path italic = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
    std::filesystem::path boldItalic =
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
    std::filesystem::path arabic = "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Regular.ttf";
    std::filesystem::path arabicBold = "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Bold.ttf";
};

class FontCollection {
  public:
    explicit FontCollection(const FontFiles& files = {});
    // The process-wide collection of the default files, opened on first use.
    static const FontCollection& Default();

    // The face for a character in a style; `previous` is the face chosen for the character
    // before it (null at the start), kept for neutral characters it can draw.
    const FontFace* Pick(char32_t codePoint, FontStyle style, const FontFace* previous) const;
    const FontFace* Latin(FontStyle style) const;
    const FontFace* Arabic(FontStyle style) const;
    const std::string& error() const { return m_error; }

  private:
    FontFacePtr m_latin[4];
    FontFacePtr m_arabic[2];
    std::string m_error;
};

// Letters of the Arabic script (and its presentation forms), which only the Arabic face draws well.
bool IsArabicLetter(char32_t codePoint);

}  // namespace Vantor::Engine::Text
