#include "MeasureWhenLoaded.h"

#include "ProcessTreeMemory.h"

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <webkit/webkit.h>

namespace Tarnwick::Bench {
namespace {

struct Measurement {
    std::function<void()> done;
    std::int64_t readyNs = 0;
    gulong handler = 0;
};

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* measurement = static_cast<Measurement*>(data);
    if (event != WEBKIT_LOAD_FINISHED || measurement->readyNs != 0)
        return;
    measurement->readyNs = WallClockNs();
    g_signal_handler_disconnect(view, measurement->handler);
    g_timeout_add_once(
        1000,
        [](gpointer pending) {
            std::unique_ptr<Measurement> owned(static_cast<Measurement*>(pending));
            const std::string line = ReadyLine(owned->readyNs, MeasureProcessTree(getpid()));
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            owned->done();
        },
        measurement);
}

} // namespace

void MeasureWhenLoaded(WebKitWebView* view, std::function<void()> done) {
    // The signal handler owns the measurement until the timeout that ends it.
    Measurement* owned = std::make_unique<Measurement>(Measurement{std::move(done)}).release();
    owned->handler = g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), owned);
}

} // namespace Tarnwick::Bench
