#pragma once

#include <functional>

namespace Tarnwick::GuiThreadExecutor {

// Runs `functor` on the UI thread and returns once it has run to its end there. Called from
// worker threads, which may touch the document and call script only this way. After the main
// loop has ended nothing runs requests any more, so Execute then never returns (the process ends
// around it).
void Execute(std::function<void()> functor);

// The mechanism behind Execute: the app installs the main-loop one (Install/Uninstall in the
// engine layer); unit tests install their own. Without one, requests are never run.
using Mechanism = std::function<void(std::function<void()>)>;
void SetMechanism(Mechanism mechanism);

} // namespace Tarnwick::GuiThreadExecutor
