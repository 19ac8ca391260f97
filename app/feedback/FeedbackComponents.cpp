/*
 * Binds three component types to the string names they are looked up by. A name is a lookup key,
 * so changing one here affects whatever refers to it.
 */
#include "app/feedback/FeedbackComponents.h"

#include "app/feedback/popupFeedbackLRScreen.h"
#include "app/feedback/popupSurvey.h"
#include "app/support/SupportDeskManager.h"
#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor {

void RegisterFeedbackComponents(Engine::ComponentRegistry& registry) {
    registry.Register<popupFeedbackLRScreen>("popupFeedbackLRScreen");
    registry.Register<popupSurvey>("popupSurvey");
    registry.Register<SupportDeskManager>("SupportDeskManager");
}

}  // namespace Vantor
