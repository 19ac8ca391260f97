#pragma once
// An ordered list of pointers with O(1) add and remove, for per-frame lists (the components to
// update, the animators to advance). Each element keeps its own slot: its position in the list,
// or -1 while it is not in it. Removing leaves a hole, so a walk by index over the list stays
// valid while elements come and go; Compact() closes the holes between walks. Elements added
// during a walk land past the end the walk started with.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vantor::Engine {

template <class T>
class SlotList {
  public:
    using Slot = std::int32_t;

    void Add(T& item, Slot& slot) {
        if (slot >= 0) return;
        slot = static_cast<Slot>(m_items.size());
        m_items.push_back({&item, &slot});
    }
    void Remove(Slot& slot) {
        if (slot < 0) return;
        m_items[static_cast<size_t>(slot)] = {nullptr, nullptr};
        slot = -1;
        ++m_holes;
    }
    // Not to be called during a walk.
    void Compact() {
        if (m_holes == 0) return;
        size_t kept = 0;
        for (auto& entry : m_items) {
            if (!entry.first) continue;
            *entry.second = static_cast<Slot>(kept);
            m_items[kept++] = entry;
        }
        m_items.resize(kept);
        m_holes = 0;
    }

    size_t size() const { return m_items.size(); }
    // Null where an element was removed since the last Compact().
    T* operator[](size_t index) const { return m_items[index].first; }
    size_t count() const { return m_items.size() - m_holes; }

  private:
    std::vector<std::pair<T*, Slot*>> m_items;
    size_t m_holes = 0;
};

}  // namespace Vantor::Engine
