#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace Tarnwick::Bench {

// Once `view` has finished loading: notes the time, then the time a frame has been painted after
// that, lets memory settle for a second, prints the ready line on standard output and calls
// `done`.
void MeasureWhenLoaded(WebKitWebView* view, std::function<void()> done);

// The same once `readyView` returns the view whose document is ready, asked every 10 ms from the
// main loop.
void MeasureWhen(std::function<WebKitWebView*()> readyView, std::function<void()> done);

} // namespace Tarnwick::Bench
