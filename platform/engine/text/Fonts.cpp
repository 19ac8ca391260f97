/*
 * Opens font files through HarfBuzz and chooses the face that draws a character. Open turns a file
 * into a shared, immutable face or null; the collection opens its six files once and keeps a null
 * for those that fail. Pick classes the character by its Unicode script, then asks Latin or Arabic
 * for the styled face, so an empty slot is resolved by their fallbacks.
 */
#include "platform/engine/text/Fonts.h"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uscript.h>

#include <system_error>

namespace Vantor::Engine::Text {

namespace {

// The numbering matches the order in which the constructor fills m_latin: bold is 1, italic 2, and
// both together 1 + 2 = 3, boldItalic.
int StyleIndex(FontStyle style) {
    return (style.bold ? 1 : 0) + (style.italic ? 2 : 0);
}

bool IsNeutral(char32_t cp) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
    return U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

}  // namespace

bool IsArabicLetter(char32_t cp) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(cp), &status) == USCRIPT_ARABIC &&
           U_SUCCESS(status);
}

std::shared_ptr<const FontFace> FontFace::Open(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.string().c_str());
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    // HarfBuzz returns an empty face rather than null for data that is no font, so zero glyphs is
    // the sign of failure.
    if (hb_face_get_glyph_count(face) == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    std::shared_ptr<FontFace> out(new FontFace());
    out->m_file = file;
    out->m_face = face;
    out->m_font = hb_font_create(face);  // OpenType functions, scale = units per em
    out->m_upem = static_cast<int>(hb_face_get_upem(face));
    hb_font_extents_t extents{};
    if (hb_font_get_h_extents(out->m_font, &extents)) {
        out->m_ascender = extents.ascender;
        out->m_descender = extents.descender;
        out->m_lineGap = extents.line_gap;
    }
    // Faces are shared between threads, so nothing may change the font after this point.
    hb_font_make_immutable(out->m_font);
    return out;
}

FontFace::~FontFace() {
    if (m_font) hb_font_destroy(m_font);
    if (m_face) hb_face_destroy(m_face);
}

bool FontFace::HasGlyph(char32_t codePoint) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(m_font, codePoint, &glyph) != 0;
}

FontCollection::FontCollection(const FontFiles& files) {
    m_latin[0] = FontFace::Open(files.regular);
    if (!m_latin[0]) m_error = "cannot open font " + files.regular.string();
    m_latin[1] = FontFace::Open(files.bold);
    m_latin[2] = FontFace::Open(files.italic);
    m_latin[3] = FontFace::Open(files.boldItalic);
    m_arabic[0] = FontFace::Open(files.arabic);
    m_arabic[1] = FontFace::Open(files.arabicBold);
}

const FontCollection& FontCollection::Default() {
    static const FontCollection collection;
    return collection;
}

// Missing bold italic falls back to bold, then regular; missing italic goes straight to regular.
// Null when regular is missing too.
const FontFace* FontCollection::Latin(FontStyle style) const {
    const int index = StyleIndex(style);
    if (m_latin[index]) return m_latin[index].get();
    if (style.bold && m_latin[1]) return m_latin[1].get();
    return m_latin[0].get();
}

const FontFace* FontCollection::Arabic(FontStyle style) const {
    // Arabic has no italic; a bold face stands for bold italic.
    if (style.bold && m_arabic[1]) return m_arabic[1].get();
    if (m_arabic[0]) return m_arabic[0].get();
    return Latin(style);
}

const FontFace* FontCollection::Pick(char32_t codePoint, FontStyle style,
                                     const FontFace* previous) const {
    if (IsArabicLetter(codePoint)) {
        const FontFace* arabic = Arabic(style);
        if (arabic && arabic->HasGlyph(codePoint)) return arabic;
        return Latin(style);
    }
    const FontFace* latin = Latin(style);
    // The previous face is kept just when it is one of this style's two: after a change from
    // regular to bold, a space takes the bold face instead of extending the regular one.
    if (previous && IsNeutral(codePoint) && previous->HasGlyph(codePoint) &&
        (previous == Arabic(style) || previous == latin))
        return previous;
    // A character neither face has still gets the Latin face, which then draws its missing-glyph
    // shape.
    if (latin && !latin->HasGlyph(codePoint)) {
        const FontFace* arabic = Arabic(style);
        if (arabic && arabic->HasGlyph(codePoint)) return arabic;
    }
    return latin;
}

}  // namespace Vantor::Engine::Text
