#pragma once
// Registers every UI component type under the name scene files use (the class name): Canvas,
// CanvasGroup, Mask, Label, RichTextLabel, Image, RawImage, LayoutElement, AspectRatioFitter,
// VerticalLayoutGroup, HorizontalLayoutGroup, Button, Toggle, ToggleGroup, InputField, ScrollRect,
// ScrollSnap, Animator. Call once at start-up, before scenes load; calling again does nothing.

namespace Vantor::Engine {

class ComponentRegistry;

void RegisterUiComponents();
void RegisterUiComponents(ComponentRegistry& registry);

}  // namespace Vantor::Engine
