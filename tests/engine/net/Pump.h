#pragma once
// Drains a main-thread queue until a condition holds, with a bound instead of a sleep.

#include <chrono>
#include <thread>

#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Engine::Testing {

template <class Condition>
bool PumpUntil(MainThreadQueue& queue, Condition condition,
               std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        queue.Drain();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

}  // namespace Vantor::Engine::Testing
