#include "app/catalogue/featureSetup.h"

#include "app/catalogue/hubScreen.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RawImage.h"

namespace Vantor {

void featureSetup::Awake() {
    // Every copy of the item wakes with its own button and attaches itself.
    if (auto* button = GetComponent<Engine::Button>()) {
        m_click = button->onClick.Subscribe([this] { OpenGamePage(); });
    }
}

void featureSetup::OpenGamePage() {
    if (auto* hub = hubScreen::Instance()) hub->OpenGame(m_gameId, false);
}

void featureSetup::Update() {
    if (!videoImage || !videoTexture) return;
    // Compares before assigning, so a target given at any time appears on the next update and an
    // unchanged one is not written again.
    if (auto* image = videoImage->GetComponent<Engine::RawImage>();
        image && image->texture != videoTexture)
        image->texture = videoTexture;
}

}  // namespace Vantor
