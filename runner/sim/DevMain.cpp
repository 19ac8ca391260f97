// vantor-sim-dev: shows one scene file in the simulator, for working on the renderer and input.
//   vantor-sim-dev [simulator options] SCENE.json
#include <cstdio>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/ui/UiComponents.h"
#include "runner/sim/DeviceBridge.h"
#include "runner/sim/Simulator.h"

using namespace Vantor;

// The exit status is 2 when the command line is unusable or the scene does not load, otherwise
// what the simulator's run returned. Locals are destroyed in reverse order, so the simulator and
// its host go before the scoped device kit, and the runtime goes after them.
int main(int argc, char** argv) {
    const auto parsed = Runner::ParseSimulatorOptions(argc, argv);
    // Exactly one argument must be left over: the scene's path. If parsing worked but that count
    // is wrong, there is no error message, so an empty line and the usage are printed.
    if (!parsed || parsed->unparsed.size() != 1) {
        std::fprintf(stderr, "%s\nusage: vantor-sim-dev [options] SCENE.json\n%s",
                     parsed ? "" : parsed.error().message.c_str(),
                     Runner::SimulatorUsage().c_str());
        return 2;
    }
    const Runner::SimulatorOptions& options = *parsed;
    Engine::Logger::Get().AddSink(std::make_shared<Engine::StderrSink>());
    Engine::RegisterUiComponents();
    const std::filesystem::path scene = options.unparsed.front();
    Engine::Runtime runtime{Runner::MakeSimulatorClock(options),
                            {.contentDir = VANTOR_CONTENT_DIR, .screenSize = options.ScreenSize()}};
    runtime.SetTargetFrameRate(60);
    if (!runtime.LoadSceneFile(scene)) return 2;
    auto desktop = Engine::DeviceKit::CreateDesktop(Runner::DeviceKitOptionsFrom(options));
    Engine::ScopedDeviceKit kit{desktop.kit};
    Runner::SimulatorHost host;
    Runner::ConnectDevice(host, desktop.device);
    Runner::Simulator simulator{options, host};
    const int status = simulator.Run(runtime);
    if (!simulator.summary().empty()) std::fprintf(stderr, "%s\n", simulator.summary().c_str());
    return status;
}
