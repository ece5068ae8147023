#include "engine/Engine.h"

#include "engine/webkitgtk/AccessibilityBus.h"
#include "engine/webkitgtk/DesktopAppearance.h"
#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/GObjectPtr.h"
#include "engine/webkitgtk/OwnEnvironment.h"
#include "engine/webkitgtk/SchemeHandler.h"
#include "support/StartupTrace.h"

#include <atomic>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <thread>

namespace Tarnwick::Engine {
namespace {

std::atomic<bool> stopped{false};
GMainLoop* mainLoop = nullptr;
WebKitWebContext* webContext = nullptr;
WebKitSettings* viewSettings = nullptr;
std::string bundlePrefix;
std::string applicationIdentity;
std::thread::id uiThread;
UriLauncher uriLauncher;

// WebKit slows DOM timers of hidden pages to a crawl; a countdown must keep time while the window
// is minimized or hidden.
void DisableHiddenPageTimerThrottling(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

// A small window of forms, not a browser: a lighter footprint than WebKitGTK's defaults, the
// same pixels. GTK draws with cairo instead of setting up GL (unless the user chose a renderer),
// pages paint without GPU compositing, caches are a document viewer's, and what the documents
// never use stays off. The window has nothing to animate but a spinner that steps eight times a
// second, so a desktop with a GPU loses nothing by this.
//
// Drawing with cairo, nothing needs GL; yet GTK 4.8 on X11 sets GL up as it opens the display (to
// choose the windows' visual, which it finds without GL as well) and WebKit asks GTK for GL once
// more to decide whether pages may hand over GPU buffers: together about 60 ms of a 450 ms start.
// So unless the user chose a renderer, GTK leaves GL off as it opens the display and WebKit keeps
// to shared-memory buffers. (The switches stay set: removing a variable while GTK's threads read
// the environment is not safe; programs opened for the user do not get them.)
//
// WebKit would still start EGL in this process, loading the GL driver (with LLVM, about 20 MB),
// only to learn the GPU's render node and pass it to the web process, which opens it for DMA-BUF
// buffers alone. With those off, the web process is told of no node and this process loads no
// driver.
void PreferSoftwareRendering() {
    if (!Backend::SetForThisProcess("GSK_RENDERER", "cairo"))
        return;
    if (Backend::SetForThisProcess("WEBKIT_DISABLE_DMABUF_RENDERER", "1"))
        Backend::SetForThisProcess("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
    Backend::SetForThisProcess("GDK_DEBUG", "gl-disable");
}

void ApplyLightFootprint(WebKitWebContext* context, WebKitSettings* settings) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
}

bool LaunchWithDefaultHandler(const std::string& uri) {
    GError* error = nullptr;
    const Backend::GObjectPtr<GAppLaunchContext> context(
        Backend::LaunchContextWithoutOwnSettings());
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error);
    if (error)
        g_error_free(error);
    return launched;
}

} // namespace

std::optional<std::string> Start(const std::string& prefix, const std::string& applicationId) {
    TraceStartup("engine start");
    PreferSoftwareRendering();
    Backend::SkipAccessibilityWithoutSessionBus();
    // The program name is the Wayland application id and the X11 instance name.
    if (!applicationId.empty())
        g_set_prgname(applicationId.c_str());
    if (!gtk_init_check())
        return "Tarnwick needs a graphical display, but none could be opened (is DISPLAY or "
               "WAYLAND_DISPLAY set?).";
    if (!applicationId.empty()) {
#ifdef GDK_WINDOWING_X11
        // The X11 class, which desktops match to the entry's StartupWMClass.
        if (GdkDisplay* display = gdk_display_get_default(); GDK_IS_X11_DISPLAY(display))
            gdk_x11_display_set_program_class(display, applicationId.c_str());
#endif
        gtk_window_set_default_icon_name(applicationId.c_str());
    }
    TraceStartup("gtk ready");
    Backend::FollowDesktopAppearance();
    TraceStartup("appearance read");
    uiThread = std::this_thread::get_id();
    applicationIdentity = applicationId;
    bundlePrefix = prefix;
    if (bundlePrefix.empty() || bundlePrefix.back() != '/')
        bundlePrefix += '/';
    webContext = webkit_web_context_new();
    Backend::RegisterSchemeHandler(webContext);
    viewSettings = webkit_settings_new();
    DisableHiddenPageTimerThrottling(viewSettings);
    ApplyLightFootprint(webContext, viewSettings);
    TraceStartup("web context ready");
    return std::nullopt;
}

int RunMainLoop() {
    if (!stopped) {
        mainLoop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(mainLoop);
        g_main_loop_unref(mainLoop);
        mainLoop = nullptr;
    }
    stopped = true;
    return 0;
}

void Quit() {
    stopped = true;
    if (mainLoop)
        g_main_loop_quit(mainLoop);
    // Nested waits sleep in the context's poll; wake them so that they see the stop.
    g_main_context_wakeup(nullptr);
}

bool HasStopped() {
    return stopped;
}

std::string EngineDescription() {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

void SetUriLauncher(UriLauncher launcher) {
    uriLauncher = std::move(launcher);
}

bool LaunchUri(const std::string& uri) {
    return uriLauncher ? uriLauncher(uri) : LaunchWithDefaultHandler(uri);
}

namespace Backend {
WebKitWebContext* WebContext() {
    return webContext;
}
WebKitSettings* ViewSettings() {
    return viewSettings;
}
const std::string& BundlePrefix() {
    return bundlePrefix;
}
const std::string& ApplicationId() {
    return applicationIdentity;
}
bool OnUiThread() {
    return std::this_thread::get_id() == uiThread;
}
} // namespace Backend

} // namespace Tarnwick::Engine
