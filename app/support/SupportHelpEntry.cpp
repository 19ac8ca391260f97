/*
 * Keeps a help entry's label in step with the support desk's unread count: each update compares
 * that count with the one last shown and rewrites the text only on a change.
 */
#include "app/support/SupportHelpEntry.h"

#include "app/core/zirivaDadoSystem.h"
#include "app/support/SupportDeskManager.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

void SupportHelpEntry::AttachTo(Engine::GameObject& object) {
    if (!object.GetComponent<SupportHelpEntry>()) object.AddComponent<SupportHelpEntry>();
}

void SupportHelpEntry::Update() {
    const auto* desk = SupportDeskManager::Instance();
    const int count = desk ? desk->UnreadMessageCount() : 0;
    if (count == m_shown) return;
    auto* label = gameObject().GetComponentInChildren<Engine::TextGraphic>(true);
    if (!label || label->term.key.empty()) return;
    // Recorded only once a label with a key is found, so a missing label is looked for again at
    // the next update.
    m_shown = count;
    const std::string entry = zirivaDadoSystem::GetTranslation(label->term.key);
    label->text = count > 0 ? zirivaDadoSystem::GetFormattedTranslation(
                                  "SUPPORT_HELP_UNREAD", {entry, std::to_string(count)})
                            : entry;
}

}  // namespace Vantor
