#include "runner/sim/Simulator.h"

namespace Vantor::Runner {

const VisualRegistry& DefaultVisuals() {
    static const VisualRegistry visuals = [] {
        VisualRegistry registry;
        return registry;
    }();
    return visuals;
}

}  // namespace Vantor::Runner
