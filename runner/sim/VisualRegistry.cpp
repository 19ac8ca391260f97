/*
 * Fills one NodeVisual by running the registered adapters over an object's live, enabled
 * components, and remembers per dynamic type which adapters matched.
 */
#include "runner/sim/Visuals.h"

namespace Vantor::Runner {

void VisualRegistry::Describe(const Engine::GameObject& object, NodeVisual& out) const {
    for (const auto& component : object.components()) {
        if (component->IsDestroyed() || !component->enabled()) continue;
        const std::type_index type(typeid(*component));
        auto found = m_matches.find(type);
        if (found == m_matches.end()) {
            std::vector<size_t> matched;
            for (size_t i = 0; i < m_adapters.size(); ++i)
                if (m_adapters[i](*component, out)) matched.push_back(i);
            // The probing loop has already written to `out`; an empty list is kept too, so a type
            // without adapters is not probed again.
            m_matches.emplace(type, std::move(matched));
            continue;
        }
        for (const size_t i : found->second) m_adapters[i](*component, out);
    }
}

}  // namespace Vantor::Runner
