#include "engine/Window.h"

#include "engine/webview2/ValueCodec.h"
#include "engine/webview2/WindowState.h"

#include <stdexcept>

namespace Tarnwick::Engine {

using namespace Backend;

namespace {

constexpr int mainWidth = 490;
constexpr int mainHeight = 470;

// Window objects are handed out by reference and pointer and stay valid for the whole process;
// the list is never destroyed, so no Win32 or COM call runs during static destruction.
std::vector<std::unique_ptr<Window>>& Windows() {
    static auto* windows = new std::vector<std::unique_ptr<Window>>();
    return *windows;
}

WindowState& OpenState(const std::shared_ptr<WindowState>& state) {
    if (!state->IsOpen())
        throw std::runtime_error("The window has closed.");
    return *state;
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
    state->Navigate(uri);
}

void Window::Show() {
    if (state->IsOpen())
        state->frame->Show();
}

void Window::Close() {
    if (state->frame)
        state->frame->Close();
}

bool Window::IsOpen() const {
    return state->IsOpen();
}

std::string Window::Uri() const {
    return state->IsOpen() ? state->uri : "";
}

std::optional<Element> Window::Root() {
    if (!state->IsOpen())
        return std::nullopt;
    // Before the first document (or on a page without the bridge) there is no root.
    const JsonValue result = state->CallScript(
        "return window.__tarnwickBridge ? __tarnwickBridge.dom(op, 0, '') : {t: 'i', v: 0};",
        {{"op", "\"root\""}});
    const std::int32_t id = DecodeValue(&result, state).ToInt();
    if (id == 0)
        return std::nullopt;
    return Access::MakeElement(state, id);
}

Value Window::CallFunction(const std::string& name, const std::vector<Value>& args) {
    WindowState& open = OpenState(state);
    const JsonValue result =
        open.CallScript("return __tarnwickBridge.callGlobal(name, a);",
                        {{"name", JsonQuote(name)}, {"a", JsonQuote(EncodeValues(args, &open))}});
    return DecodeValue(&result, state);
}

Value Window::Evaluate(const std::string& script) {
    WindowState& open = OpenState(state);
    const JsonValue result = open.CallScript("const result = await (async () => {\n" + script +
                                                 "\n})();\nreturn __tarnwickBridge.encode(result);",
                                             {});
    return DecodeValue(&result, state);
}

void Window::Minimize() {
    if (state->IsOpen())
        state->frame->Minimize();
}

void Window::ToggleMaximize() {
    if (state->IsOpen())
        state->frame->ToggleMaximize();
}

void Window::SetVisible(bool visible) {
    if (state->IsOpen())
        state->frame->SetVisible(visible);
}

bool Window::HasFocus() const {
    // A dialogue over the window holds the focus for it.
    const HWND foreground = ::GetForegroundWindow();
    for (const WindowState* shown = state.get(); shown != nullptr;
         shown = shown->openDialog ? Access::StateOf(*shown->openDialog).get() : nullptr) {
        if (shown->IsOpen() && shown->frame->Handle() == foreground)
            return true;
    }
    return false;
}

// The desktop notification (a toast, which needs the app's AppUserModelID and a shortcut that
// carries it) is still to come here: the window only flashes its taskbar button until it is
// in front again.
void Window::Notify(const Notification&) {
    if (state->IsOpen())
        state->frame->Flash();
}

Window* Window::OpenDialog() {
    return state->openDialog;
}

void Window::SetClosingHandler(std::function<void()> handler) {
    if (state->frame)
        state->frame->SetClosingHandler(std::move(handler));
}

} // namespace Tarnwick::Engine
