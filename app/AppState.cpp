/*
 * Holds the start-up settings, empty until read, and a zero-started worker count.
 */
#include "app/AppState.h"

#include "config/AppConfig.h"

namespace Tarnwick::App {

std::unique_ptr<AppConfig::AppConfig> CurrentAppConfig;
std::atomic<std::int32_t> ActiveWorkerCount{0};

} // namespace Tarnwick::App
