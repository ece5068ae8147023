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
    std::int64_t drawnNs = 0;
    double readyCpuMs = 0;
    gulong handler = 0;
};

// Lets memory settle for a second, then prints the ready line and ends the measurement.
void Report(Measurement* measurement) {
    g_timeout_add_once(
        1000,
        [](gpointer pending) {
            std::unique_ptr<Measurement> owned(static_cast<Measurement*>(pending));
            const std::string line = ReadyLine(owned->readyNs, owned->drawnNs, owned->readyCpuMs,
                                               MeasureProcessTree(getpid()));
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            owned->done();
        },
        measurement);
}

// A frame painted after the ready moment: the page is asked for two animation frames, and the
// second one runs only once the first one's frame has been painted. Asked every 10 ms.
struct FrameWatch {
    WebKitWebView* view;
    Measurement* measurement;
};

void AskWhetherPainted(FrameWatch* watch);

void OnPaintedAnswer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* watch = static_cast<FrameWatch*>(data);
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    const bool painted = value != nullptr && jsc_value_to_boolean(value);
    if (value != nullptr)
        g_object_unref(value);
    if (!painted) {
        g_timeout_add_once(
            10, [](gpointer pending) { AskWhetherPainted(static_cast<FrameWatch*>(pending)); },
            watch);
        return;
    }
    const std::unique_ptr<FrameWatch> owned(watch);
    owned->measurement->drawnNs = WallClockNs();
    Report(owned->measurement);
}

void AskWhetherPainted(FrameWatch* watch) {
    webkit_web_view_evaluate_javascript(watch->view, "window.benchFramePainted === true", -1,
                                        nullptr, nullptr, nullptr, OnPaintedAnswer, watch);
}

// Notes the ready moment, then waits for the frame after it.
void Ready(WebKitWebView* view, Measurement* measurement) {
    measurement->readyNs = WallClockNs();
    measurement->readyCpuMs = ProcessTreeCpuMs(getpid());
    webkit_web_view_evaluate_javascript(view,
                                        "requestAnimationFrame(() => requestAnimationFrame(() => {"
                                        " window.benchFramePainted = true; }));",
                                        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The watch owns itself until the answer that ends it.
    AskWhetherPainted(std::make_unique<FrameWatch>(FrameWatch{view, measurement}).release());
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* measurement = static_cast<Measurement*>(data);
    if (event != WEBKIT_LOAD_FINISHED || measurement->readyNs != 0)
        return;
    g_signal_handler_disconnect(view, measurement->handler);
    Ready(view, measurement);
}

struct Polled {
    std::function<WebKitWebView*()> readyView;
    Measurement* measurement;
};

} // namespace

void MeasureWhenLoaded(WebKitWebView* view, std::function<void()> done) {
    // The signal handler owns the measurement until the timeout that ends it.
    Measurement* owned = std::make_unique<Measurement>(Measurement{std::move(done)}).release();
    owned->handler = g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), owned);
}

void MeasureWhen(std::function<WebKitWebView*()> readyView, std::function<void()> done) {
    Measurement* measurement =
        std::make_unique<Measurement>(Measurement{std::move(done)}).release();
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
            auto* polled = static_cast<Polled*>(data);
            WebKitWebView* view = polled->readyView();
            if (view == nullptr)
                return G_SOURCE_CONTINUE;
            Ready(view, polled->measurement);
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Polled>(Polled{std::move(readyView), measurement}).release(),
        [](gpointer data) { delete static_cast<Polled*>(data); });
}

} // namespace Tarnwick::Bench
