#include "app/AppState.h"

#include "config/AppConfig.h"

namespace Tarnwick {

std::thread::id MainThreadId;
std::unique_ptr<AppConfig::AppConfig> CurrentAppConfig;
SciterFrame* MainFrame = nullptr;
Engine::Window* MainWindowHandle = nullptr;
std::atomic<std::int32_t> ActiveWorkerCount{0};

} // namespace Tarnwick
