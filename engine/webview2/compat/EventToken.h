#pragma once

// WebView2.h includes "EventToken.h", which mingw-w64 ships in lower case.
#include <eventtoken.h>
