/*
 * Caches the parsed runs of a label, comparing text and base style on each request instead of
 * being told of changes.
 */
#include "platform/engine/ui/RichTextLabel.h"

namespace Vantor::Engine {

TextStyle RichTextLabel::BaseStyle() const {
    TextStyle style;
    style.color = color;
    style.size = fontSize;
    style.alignment = alignment;
    return style;
}

// The reference is to the cache, so a call after a change replaces its contents.
const std::vector<TextRun>& RichTextLabel::Runs() const {
    const TextStyle style = BaseStyle();
    if (!m_parsed || m_parsedText != text || !(m_parsedStyle == style)) {
        m_runs = ParseRichText(text, style);
        m_parsedText = text;
        m_parsedStyle = style;
        m_parsed = true;
    }
    return m_runs;
}

std::string RichTextLabel::PlainText() const {
    return Vantor::Engine::PlainText(Runs());
}

}  // namespace Vantor::Engine
