#pragma once

#include "engine/webview2/ComPtr.h"
#include "engine/webview2/WebView2Api.h"

namespace Tarnwick::Engine::Backend {

// The environment's options: the lowest runtime Tarnwick runs on and the "this" scheme
// registered (with an authority, so that this://app/ is an origin of its own that documents,
// modules and fetch see as such). Hand-written COM objects; mingw-w64 has no WRL.
ComPtr<ICoreWebView2EnvironmentOptions> MakeEnvironmentOptions();

// The runtime version the options ask for (custom schemes came with it).
inline constexpr const wchar_t* MinimumRuntimeVersion = L"112.0.1722.39";

} // namespace Tarnwick::Engine::Backend
