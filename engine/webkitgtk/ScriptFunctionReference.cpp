#include "engine/ScriptFunctionReference.h"

#include "engine/Engine.h"
#include "engine/webkitgtk/EngineContext.h"
#include "engine/webkitgtk/NestedWait.h"
#include "engine/webkitgtk/ValueCodec.h"
#include "engine/webkitgtk/WindowState.h"

#include <stdexcept>

namespace Tarnwick::Engine::Backend {
namespace {

struct Release {
    std::weak_ptr<WindowState> view;
    std::int64_t id;
};

// On the UI thread: drops the function from its document's table, if that still exists.
void ReleaseNow(const Release& release) {
    if (HasStopped())
        return;
    const auto state = release.view.lock();
    if (!state || !state->IsOpen())
        return;
    PostScript(state->view, "__tarnwickBridge.release(id);",
               ScriptArguments({{"id", g_variant_new_int32(static_cast<gint32>(release.id))}}));
}

} // namespace

ScriptFunctionReference::ScriptFunctionReference(std::weak_ptr<WindowState> source,
                                                 std::int64_t functionId)
    : view(std::move(source)), viewIdentity(view.lock().get()), id(functionId) {}

ScriptFunctionReference::~ScriptFunctionReference() {
    if (HasStopped())
        return;
    if (OnUiThread()) {
        ReleaseNow({view, id});
        return;
    }
    // A worker dropped the last copy: the release belongs to the UI thread. An idle source (not
    // g_main_context_invoke, which would run it right here when nobody holds the context).
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            ReleaseNow(*static_cast<Release*>(data));
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Release>(Release{view, id}).release(),
        [](gpointer data) { delete static_cast<Release*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

Value ScriptFunctionReference::Invoke(const std::vector<Value>& arguments) {
    if (!OnUiThread())
        throw std::logic_error("Script functions can only be called on the UI thread.");
    const auto state = view.lock();
    if (!state || !state->IsOpen())
        throw std::runtime_error("The window of the script function has closed.");
    const auto result = CallScript(
        state->view, "return __tarnwickBridge.invoke(id, a);",
        ScriptArguments(
            {{"id", g_variant_new_int32(static_cast<gint32>(id))},
             {"a", g_variant_new_string(EncodeValues(arguments, state.get()).c_str())}}));
    return DecodeValue(result.get(), state);
}

bool ScriptFunctionReference::BelongsTo(const WindowState* target) const {
    return target != nullptr && target == viewIdentity && !view.expired();
}

} // namespace Tarnwick::Engine::Backend
