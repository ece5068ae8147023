#include "engine/Window.h"

#include "engine/webkitgtk/Attention.h"
#include "engine/webkitgtk/NativeHandles.h"
#include "engine/webkitgtk/NestedWait.h"
#include "engine/webkitgtk/ValueCodec.h"
#include "engine/webkitgtk/WindowState.h"

#include <stdexcept>

namespace Tarnwick::Engine {

using namespace Backend;

namespace {

constexpr int mainWidth = 490;
constexpr int mainHeight = 470;

// Window objects are handed out by reference and pointer (MainWindowHandle) and stay valid for
// the whole process; the list is never destroyed, so no GTK call runs during static destruction.
std::vector<std::unique_ptr<Window>>& Windows() {
    static auto* windows = new std::vector<std::unique_ptr<Window>>();
    return *windows;
}

WebKitWebView* OpenView(const WindowState& state) {
    if (!state.IsOpen())
        throw std::runtime_error("The window has closed.");
    return state.view;
}

} // namespace

namespace Backend {

Window& Access::RegisterWindow(std::shared_ptr<WindowState> state) {
    Windows().push_back(std::unique_ptr<Window>(new Window(std::move(state))));
    return *Windows().back();
}

const std::shared_ptr<WindowState>& Access::StateOf(const Window& window) {
    return window.state;
}

GVariant* ScriptArguments(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : entries)
        g_variant_builder_add(&builder, "{sv}", name, value);
    return g_variant_builder_end(&builder);
}

} // namespace Backend

Window& Window::CreateMain(ScriptCallHandler handler) {
    auto state = WindowState::Create(std::make_shared<ScriptCallHandler>(std::move(handler)),
                                     std::nullopt, mainWidth, mainHeight);
    return Access::RegisterWindow(std::move(state));
}

Window::Window(std::shared_ptr<WindowState> windowState) : state(std::move(windowState)) {
    state->owner = this;
}

Window::~Window() = default;

void Window::Load(const std::string& uri) {
    if (state->IsOpen())
        state->LoadDocument(uri);
}

void Window::Show() {
    if (state->IsOpen())
        gtk_window_present(state->window);
}

void Window::Close() {
    state->Close();
}

bool Window::IsOpen() const {
    return state->IsOpen();
}

std::string Window::Uri() const {
    const char* uri = state->IsOpen() ? webkit_web_view_get_uri(state->view) : nullptr;
    return uri ? uri : "";
}

std::optional<Element> Window::Root() {
    if (!state->IsOpen())
        return std::nullopt;
    // Before the first document (or on a page without the bridge) there is no root.
    const auto result = CallScript(
        state->view,
        "return window.__tarnwickBridge ? __tarnwickBridge.dom(op, 0, '') : {t: 'i', v: 0};",
        ScriptArguments({{"op", g_variant_new_string("root")}}));
    const std::int32_t id = DecodeValue(result.get(), state).ToInt();
    if (id == 0)
        return std::nullopt;
    return Access::MakeElement(state, id);
}

Value Window::CallFunction(const std::string& name, const std::vector<Value>& args) {
    WebKitWebView* view = OpenView(*state);
    const auto result = CallScript(
        view, "return __tarnwickBridge.callGlobal(name, a);",
        ScriptArguments({{"name", g_variant_new_string(name.c_str())},
                         {"a", g_variant_new_string(EncodeValues(args, state.get()).c_str())}}));
    return DecodeValue(result.get(), state);
}

Value Window::Evaluate(const std::string& script) {
    WebKitWebView* view = OpenView(*state);
    const auto result = CallScript(view,
                                   "const result = await (async () => {\n" + script +
                                       "\n})();\nreturn __tarnwickBridge.encode(result);",
                                   nullptr);
    return DecodeValue(result.get(), state);
}

void Window::Minimize() {
    if (state->IsOpen())
        gtk_window_minimize(state->window);
}

void Window::ToggleMaximize() {
    if (!state->IsOpen())
        return;
    if (gtk_window_is_maximized(state->window))
        gtk_window_unmaximize(state->window);
    else
        gtk_window_maximize(state->window);
}

void Window::SetVisible(bool visible) {
    if (state->IsOpen())
        gtk_widget_set_visible(GTK_WIDGET(state->window), visible);
}

bool Window::HasFocus() const {
    // A dialogue over the window holds the focus for it.
    for (const WindowState* shown = state.get(); shown != nullptr;
         shown = shown->openDialog ? Access::StateOf(*shown->openDialog).get() : nullptr) {
        if (shown->IsOpen() && gtk_window_is_active(shown->window))
            return true;
    }
    return false;
}

void Window::Notify(const Notification& notification) {
    if (!state->IsOpen())
        return;
    SendDesktopNotification(state->window, notification);
    RequestAttention(state->window);
}

Window* Window::OpenDialog() {
    return state->openDialog;
}

void Window::SetClosingHandler(std::function<void()> handler) {
    state->closingHandler = std::move(handler);
}

} // namespace Tarnwick::Engine

namespace Tarnwick::Engine::Backend {

GtkWindow* NativeWindow(const Window& window) {
    return Access::StateOf(window)->window;
}

WebKitWebView* NativeView(const Window& window) {
    return Access::StateOf(window)->view;
}

} // namespace Tarnwick::Engine::Backend
