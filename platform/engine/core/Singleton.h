#pragma once
// The managers that live once per app (analytics, the reliable clock, the support desk, ...)
// claim their slot as they wake: the first keeps it and survives scene loads when it is a root
// object, a later one removes its whole object at the end of the frame.

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

// The one live instance in `slot`, or null (none, or one already destroyed).
template <class T>
T* LiveInstance(const Ref<T>& slot) {
    T* live = slot.Get();
    return live && !live->IsDestroyed() ? live : nullptr;
}

// True when `self` is now the instance; false when another one is, and `self` is on its way out.
template <class T>
bool ClaimSingleton(T& self, Ref<T>& slot) {
    if (T* live = LiveInstance(slot); live && live != &self) {
        self.runtime().Destroy(&self.gameObject());
        return false;
    }
    slot = &self;
    if (!self.gameObject().parent()) self.gameObject().DontDestroyOnLoad();
    return true;
}

// For OnDestroy: the slot is emptied only by the instance that holds it.
template <class T>
void ReleaseSingleton(const T& self, Ref<T>& slot) {
    if (slot.Get() == &self) slot.Reset();
}

}  // namespace Vantor::Engine
