/*
 * Keeps a help control's label in step with the support desk's unread count. Update polls the desk
 * and rewrites the label only when the number differs from the one last shown; UnreadLabel builds
 * the counted text from two translated terms.
 */
#include "app/signin/SupportHelpEntry.h"

#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/services/RightToLeft.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

namespace {

// Changes the first occurrence only and leaves the text alone when the placeholder is absent.
void Replace(std::string& text, const std::string& placeholder, const std::string& value) {
    if (const auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

// "Help and questions (2 unread)": composed in reading order, then put in display order as a
// whole, so a right-to-left language keeps the entry's name, the number and the words together.
std::string UnreadLabel(const Engine::Localization* table, const std::string& entryTerm,
                        int count) {
    const auto entry = table ? table->GetTranslation(entryTerm, false) : std::nullopt;
    const auto format = table ? table->GetTranslation("SUPPORT_HELP_UNREAD", false) : std::nullopt;
    // Without a table or either term the label falls back to the plain entry name, with no count.
    if (!entry || !format) return zirivaDadoSystem::GetTranslation(entryTerm);
    std::string text = *format;
    Replace(text, "{0}", *entry);
    Replace(text, "{1}", std::to_string(count));
    return table->IsRightToLeft() ? Engine::FixRightToLeft(text) : text;
}

}  // namespace

void SupportHelpEntry::AttachTo(Engine::GameObject& object) {
    if (!object.GetComponent<SupportHelpEntry>()) object.AddComponent<SupportHelpEntry>();
}

void SupportHelpEntry::Update() {
    const auto* desk = runtime().Find<SupportArticles>();
    const int count = desk ? desk->UnreadReplies() : 0;
    // m_shown starts at 0, so a desk with nothing unread leaves the label as it was.
    if (count == m_shown) return;
    auto* label = gameObject().GetComponentInChildren<Engine::TextGraphic>(true);
    // Returning before the count is stored makes the next update try again.
    if (!label || label->term.key.empty()) return;
    m_shown = count;
    label->text = count > 0
                      ? UnreadLabel(runtime().Find<Engine::Localization>(), label->term.key, count)
                      : zirivaDadoSystem::GetTranslation(label->term.key);
}

}  // namespace Vantor
