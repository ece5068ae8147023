#include "app/AppMain.h"
#include "app/AppState.h"
#include "app/ApplicationId.h"
#include "engine/Engine.h"

#include <cstdio>
#include <cstdlib>

int main() {
    if (const auto problem = Tarnwick::Engine::Start("/app/", Tarnwick::App::ApplicationId)) {
        std::fprintf(stderr, "Tarnwick cannot start: %s\n", problem->c_str());
        return -1;
    }
    const int exitCode = Tarnwick::App::AppMain();
    std::fflush(nullptr);
    // Workers that outlived the drain are blocked for good; end the process without running
    // static destructors underneath them.
    if (Tarnwick::App::ActiveWorkerCount.load() > 0)
        std::_Exit(exitCode);
    return exitCode;
}
