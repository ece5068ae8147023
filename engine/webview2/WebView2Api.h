#pragma once

// The WebView2 SDK's one header, as the backend's files include it (never outside this folder).
#include <WebView2.h>
#include <windows.h>
