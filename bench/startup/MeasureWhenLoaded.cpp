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
    double readyCpuMs = 0;
    gulong handler = 0;
};

// Lets memory settle for a second, then prints the ready line and ends the measurement.
void Report(Measurement* measurement) {
    g_timeout_add_once(
        1000,
        [](gpointer pending) {
            std::unique_ptr<Measurement> owned(static_cast<Measurement*>(pending));
            const std::string line =
                ReadyLine(owned->readyNs, owned->readyCpuMs, MeasureProcessTree(getpid()));
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            owned->done();
        },
        measurement);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* measurement = static_cast<Measurement*>(data);
    if (event != WEBKIT_LOAD_FINISHED || measurement->readyNs != 0)
        return;
    measurement->readyNs = WallClockNs();
    measurement->readyCpuMs = ProcessTreeCpuMs(getpid());
    g_signal_handler_disconnect(view, measurement->handler);
    Report(measurement);
}

struct Polled {
    std::function<bool()> ready;
    Measurement* measurement;
};

} // namespace

void MeasureWhenLoaded(WebKitWebView* view, std::function<void()> done) {
    // The signal handler owns the measurement until the timeout that ends it.
    Measurement* owned = std::make_unique<Measurement>(Measurement{std::move(done)}).release();
    owned->handler = g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), owned);
}

void MeasureWhen(std::function<bool()> ready, std::function<void()> done) {
    Measurement* measurement =
        std::make_unique<Measurement>(Measurement{std::move(done)}).release();
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
            auto* polled = static_cast<Polled*>(data);
            if (!polled->ready())
                return G_SOURCE_CONTINUE;
            polled->measurement->readyNs = WallClockNs();
            polled->measurement->readyCpuMs = ProcessTreeCpuMs(getpid());
            Report(polled->measurement);
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Polled>(Polled{std::move(ready), measurement}).release(),
        [](gpointer data) { delete static_cast<Polled*>(data); });
}

} // namespace Tarnwick::Bench
