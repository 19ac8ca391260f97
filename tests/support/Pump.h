#pragma once
// Drains a main-thread queue until a condition holds, with a bound instead of a sleep: the one
// wait of tests that run a queue without a runtime (TestWorld::TickUntil is the one with).

#include <chrono>
#include <thread>

#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Testing {

template <class Condition>
bool PumpUntil(Engine::MainThreadQueue& queue, Condition condition,
               std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.Drain();
        if (condition()) return true;
        std::this_thread::yield();
    }
    queue.Drain();
    return condition();
}

}  // namespace Vantor::Testing
