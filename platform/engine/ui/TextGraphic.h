#pragma once
// The text widgets' common part: the text, its style, and the localisation term set in the scene.
//
// Localisation: the app installs one resolver (SetTermResolver, main thread). A label with a term
// takes the term's text when it is enabled and when it starts, unless code has written its text
// since (code-set texts win); a term the resolver does not know leaves the text as it is.

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/ui/Graphic.h"

namespace Vantor::Engine {

enum class HorizontalAlignment { Left, Center, Right, Justified };
enum class VerticalAlignment { Top, Middle, Bottom };

class TextGraphic : public Graphic {
  public:
    using TermResolver = std::function<std::optional<std::string>(const std::string& term)>;

    std::string text;
    Term term;
    float fontSize = 36;
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    VerticalAlignment verticalAlignment = VerticalAlignment::Top;
    // Forces a right-to-left base direction (texts whose own letters say so).
    bool rightToLeft = false;
    // Opts out of the interface's direction: the text reads left to right and its start is the
    // left edge even in a mirrored layout (addresses, codes, numbers).
    bool keepLeftToRight = false;
    // Nothing of the text is drawn outside the object's rectangle.
    bool clipToRect = false;

    // What a text field shows over its text: caret, selection, and how far the text has scrolled
    // to keep the caret in view (the object's units, the text moved left). Set by the field.
    struct EditView {
        bool editing = false;
        bool caretVisible = false;
        int caret = 0;
        int anchor = 0;
        float scrollX = 0;
        bool operator==(const EditView&) const = default;
    };
    EditView editView;

    static void SetTermResolver(TermResolver resolver);
    static const TermResolver& termResolver();

    // Applies the term now, whoever wrote the text last; false when there is nothing to apply.
    bool Localize();

    void Awake() override;
    void OnEnable() override;
    void Start() override;

    template <class T>
    static void DescribeText(FieldSet<T>& f) {
        DescribeGraphic(f);
        f.Field("text", AsMemberOf<T>(&TextGraphic::text))
            .Field("term", AsMemberOf<T>(&TextGraphic::term))
            .Field("fontSize", AsMemberOf<T>(&TextGraphic::fontSize))
            .Field("alignment", AsMemberOf<T>(&TextGraphic::alignment))
            .Field("verticalAlignment", AsMemberOf<T>(&TextGraphic::verticalAlignment))
            .Field("rightToLeft", AsMemberOf<T>(&TextGraphic::rightToLeft))
            .Field("keepLeftToRight", AsMemberOf<T>(&TextGraphic::keepLeftToRight))
            .Field("clipToRect", AsMemberOf<T>(&TextGraphic::clipToRect));
    }

  private:
    void LocalizeUnlessOverwritten();
    std::string m_lastUntouchedText;  // the text as the scene or the last localisation left it
};

}  // namespace Vantor::Engine
