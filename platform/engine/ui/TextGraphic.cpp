/*
 * Lets a label follow its term only while its text equals a remembered copy. Awake takes the copy,
 * so it must run before OnEnable and Start compare against it.
 */
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor::Engine {

namespace {
TextGraphic::TermResolver& Resolver() {
    // Created on first use, so it exists even if a resolver is installed during static
    // initialisation.
    static TextGraphic::TermResolver resolver;
    return resolver;
}
}  // namespace

void TextGraphic::SetTermResolver(TermResolver resolver) {
    Resolver() = std::move(resolver);
}

const TextGraphic::TermResolver& TextGraphic::termResolver() {
    return Resolver();
}

bool TextGraphic::Localize() {
    if (term.key.empty() || !Resolver()) return false;
    auto resolved = Resolver()(term.key);
    if (!resolved) return false;
    text = std::move(*resolved);
    // Without this, the next enable would take the localised text for one written by code and
    // leave it alone.
    m_lastUntouchedText = text;
    return true;
}

void TextGraphic::LocalizeUnlessOverwritten() {
    if (text == m_lastUntouchedText) Localize();
}

void TextGraphic::Awake() {
    m_lastUntouchedText = text;
}

void TextGraphic::OnEnable() {
    LocalizeUnlessOverwritten();
}

void TextGraphic::Start() {
    LocalizeUnlessOverwritten();
}

}  // namespace Vantor::Engine
