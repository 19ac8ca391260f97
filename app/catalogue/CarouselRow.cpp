/*
 * Fills one carousel row: two labels and a line of game tiles laid left to right. AddGame looks
 * the id up in the index, copies the matching template, wires the copy's drag and tap handling,
 * sets its name and icon, and puts it at `pos`. `pos` and the parent's width both grow by the
 * tile's width on each call, so call order is display order.
 */
#include "app/catalogue/CarouselRow.h"

#include "app/catalogue/FixScrollRect.h"
#include "app/catalogue/GameTile.h"
#include "app/catalogue/hubScreen.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollRect.h"

namespace Vantor {

namespace UiGeometry = Engine::UiGeometry;

void CarouselRow::Describe(Engine::FieldSet<CarouselRow>& f) {
    f.Field("m_text", &CarouselRow::m_text);
    f.Field("m_text_subtitle", &CarouselRow::m_text_subtitle);
    f.Field("m_gameTileTemplate", &CarouselRow::m_gameTileTemplate);
    f.Field("m_gameTileCommingSoonTemplate", &CarouselRow::m_gameTileCommingSoonTemplate);
    f.Field("m_gameParent", &CarouselRow::m_gameParent);
}

void CarouselRow::Awake() {
    MeasureTemplates();
}

// Rows are filled right after being copied, possibly before they wake.
void CarouselRow::MeasureTemplates() {
    if (m_measured) return;
    m_measured = true;
    // Without a template of its own, a coming-soon game uses the regular tile. This has to precede
    // the measuring below, so that its width is set as well.
    if (!m_gameTileCommingSoonTemplate) m_gameTileCommingSoonTemplate = m_gameTileTemplate.Get();
    if (m_gameTileTemplate) m_tileWidth = UiGeometry::RectSize(*m_gameTileTemplate).x;
    if (m_gameTileCommingSoonTemplate)
        m_tileWidthCommingSoon = UiGeometry::RectSize(*m_gameTileCommingSoonTemplate).x;
}

void CarouselRow::SetTitles(const std::string& title, const std::string& subtitle) {
    if (m_text) m_text->text = title;
    if (m_text_subtitle) m_text_subtitle->text = subtitle;
}

void CarouselRow::AddGame(const Index& index, const std::string& id, Engine::ScrollRect* hScroll) {
    MeasureTemplates();
    const Game* game = index.FindGame(id);
    if (!game) return;
    auto* templ =
        game->commingSoon ? m_gameTileCommingSoonTemplate.Get() : m_gameTileTemplate.Get();
    if (!templ) return;
    const float width = game->commingSoon ? m_tileWidthCommingSoon : m_tileWidth;
    auto* tile = runtime().Instantiate(*templ, m_gameParent.Get());

    // Without a live hub, VScroll stays null and the tile's vertical drags reach no scroll view.
    auto* hub = hubScreen::Instance();
    if (auto* fix = tile->GetComponentInChildren<FixScrollRect>(true)) {
        fix->HScroll = hScroll;
        fix->VScroll =
            hub && hub->scrollHub ? hub->scrollHub->GetComponent<Engine::ScrollRect>() : nullptr;
        // The id is copied and the hub looked up again at tap time, so the action depends on
        // neither the index nor the hub seen here. Dereferencing `id` holds because FindGame only
        // returns games that have one.
        fix->onClick = [gameId = *game->id] {
            if (auto* live = hubScreen::Instance()) live->OpenGame(gameId, false);
        };
    }
    if (auto* view = tile->GetComponent<GameTile>()) {
        if (view->m_text)
            view->m_text->text = game->commingSoon ? "" : game->displayName.value_or("");
        if (view->icon) {
            // A coming-soon game prefers its own icon, but falls back to the regular one when that
            // is unset or empty.
            const auto& soon = game->iconPathComingSoon;
            view->icon->SetUrl(
                game->commingSoon && soon && !soon->empty() ? *soon : game->iconPath.value_or(""));
        }
    }

    // `pos` is where the next tile goes: widths of 300, 300 and 200 give x offsets of 0, 300 and
    // 600, and widen the parent by 800.
    UiGeometry::SetLocalPosition(*tile, pos);
    m_games.emplace_back(tile);
    pos.x += width;
    if (auto* parent = m_gameParent.Get()) parent->rect().sizeDelta.x += width;
    tile->SetActive(true);
}

}  // namespace Vantor
