// What a script function reference needs of this backend.

#include "engine/ScriptFunctionReference.h"
#include "engine/webkitgtk/NestedWait.h"
#include "engine/webkitgtk/ValueCodec.h"
#include "engine/webkitgtk/WindowState.h"

namespace Tarnwick::Engine::Backend {

bool IsWindowOpen(const WindowState& state) {
    return state.IsOpen();
}

void ReleaseScriptFunction(WindowState& state, std::int64_t id) {
    PostScript(state.view, "__tarnwickBridge.release(id);",
               ScriptArguments({{"id", g_variant_new_int32(static_cast<gint32>(id))}}));
}

Value InvokeScriptFunction(const std::shared_ptr<WindowState>& state, std::int64_t id,
                           const std::vector<Value>& arguments) {
    const auto result = CallScript(
        state->view, "return __tarnwickBridge.invoke(id, a);",
        ScriptArguments(
            {{"id", g_variant_new_int32(static_cast<gint32>(id))},
             {"a", g_variant_new_string(EncodeValues(arguments, state.get()).c_str())}}));
    return DecodeValue(result.get(), state);
}

} // namespace Tarnwick::Engine::Backend
