#pragma once
// The hub's profile button as the hub and its pages see it: asked to re-read whether it should
// show after each change of screen. A component on the object the hub scene names as its
// `hubProfileButton` implements it (the social screens' profile button does).

namespace Vantor {

class ProfileButton {
  public:
    virtual ~ProfileButton() = default;
    // force false: keep it hidden while a page covers the hub.
    virtual void SetActiveButton(bool force) = 0;
};

}  // namespace Vantor
