#pragma once
// A label whose text is rich-text markup (RichText.h). The renderer draws Runs(); the colour,
// size and alignment fields are the base style that markup changes.

#include <vector>

#include "platform/engine/ui/RichText.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor::Engine {

class RichTextLabel final : public TextGraphic {
  public:
    static void Describe(FieldSet<RichTextLabel>& f) { DescribeText(f); }

    TextStyle BaseStyle() const;
    // Parsed again only when the text or the base style has changed.
    const std::vector<TextRun>& Runs() const;
    std::string PlainText() const;

  private:
    mutable std::string m_parsedText;
    mutable TextStyle m_parsedStyle;
    mutable std::vector<TextRun> m_runs;
    mutable bool m_parsed = false;
};

}  // namespace Vantor::Engine
