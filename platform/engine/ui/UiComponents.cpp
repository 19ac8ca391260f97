/*
 * Fills a component registry with the UI component classes, each under the type name that scenes
 * use for it. The overload without arguments passes the global registry to the one that takes a
 * registry, so both register the same set.
 */
#include "platform/engine/ui/UiComponents.h"

#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/KeepLeftToRightLayout.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/LayoutElement.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/OrientationLayout.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/engine/ui/SafeArea.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/Toggle.h"

namespace Vantor::Engine {

void RegisterUiComponents() {
    // Not a recursion: the header declares both overloads, and the argument selects the one below.
    RegisterUiComponents(ComponentRegistry::Global());
}

// A new UI component needs its include above and a line here. The string is a literal of its own,
// not derived from the class: renaming a class leaves existing scenes valid as long as its string
// stays, while changing the string cuts off scenes that still use the old one.
void RegisterUiComponents(ComponentRegistry& r) {
    r.Register<Canvas>("Canvas");
    r.Register<CanvasGroup>("CanvasGroup");
    r.Register<CanvasScaler>("CanvasScaler");
    r.Register<SafeArea>("SafeArea");
    r.Register<OrientationLayout>("OrientationLayout");
    r.Register<Mask>("Mask");
    r.Register<Label>("Label");
    r.Register<RichTextLabel>("RichTextLabel");
    r.Register<Image>("Image");
    r.Register<RawImage>("RawImage");
    r.Register<LayoutElement>("LayoutElement");
    r.Register<AspectRatioFitter>("AspectRatioFitter");
    r.Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    r.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    r.Register<Button>("Button");
    r.Register<Toggle>("Toggle");
    r.Register<ToggleGroup>("ToggleGroup");
    r.Register<InputField>("InputField");
    r.Register<ScrollRect>("ScrollRect");
    r.Register<ScrollSnap>("ScrollSnap");
    r.Register<Animator>("Animator");
    r.Register<KeepLeftToRightLayout>("KeepLeftToRightLayout");
}

}  // namespace Vantor::Engine
