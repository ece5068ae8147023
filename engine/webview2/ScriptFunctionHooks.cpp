// What a script function reference needs of this backend.

#include "engine/ScriptFunctionReference.h"
#include "engine/webview2/ValueCodec.h"
#include "engine/webview2/WindowState.h"

namespace Tarnwick::Engine::Backend {

bool IsWindowOpen(const WindowState& state) {
    return state.IsOpen();
}

void ReleaseScriptFunction(WindowState& state, std::int64_t id) {
    state.PostScript("__tarnwickBridge.release(id);", {{"id", std::to_string(id)}});
}

Value InvokeScriptFunction(const std::shared_ptr<WindowState>& state, std::int64_t id,
                           const std::vector<Value>& arguments) {
    const JsonValue result = state->CallScript(
        "return __tarnwickBridge.invoke(id, a);",
        {{"id", std::to_string(id)}, {"a", JsonQuote(EncodeValues(arguments, state.get()))}});
    return DecodeValue(&result, state);
}

} // namespace Tarnwick::Engine::Backend
