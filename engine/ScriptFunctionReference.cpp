#include "engine/ScriptFunctionReference.h"

#include "engine/Engine.h"
#include "engine/UiThreadHooks.h"

#include <stdexcept>

namespace Tarnwick::Engine::Backend {
namespace {

// On the UI thread: drops the function from its document's table, if that still exists.
void ReleaseNow(const std::weak_ptr<WindowState>& view, std::int64_t id) {
    if (HasStopped())
        return;
    if (const auto state = view.lock(); state && IsWindowOpen(*state))
        ReleaseScriptFunction(*state, id);
}

} // namespace

ScriptFunctionReference::ScriptFunctionReference(std::weak_ptr<WindowState> source,
                                                 std::int64_t functionId)
    : view(std::move(source)), viewIdentity(view.lock().get()), id(functionId) {}

ScriptFunctionReference::~ScriptFunctionReference() {
    if (HasStopped())
        return;
    if (OnUiThread()) {
        ReleaseNow(view, id);
        return;
    }
    // A worker dropped the last copy: the release belongs to the UI thread.
    RunOnUiThreadLater([source = view, function = id] { ReleaseNow(source, function); });
}

Value ScriptFunctionReference::Invoke(const std::vector<Value>& arguments) {
    if (!OnUiThread())
        throw std::logic_error("Script functions can only be called on the UI thread.");
    const auto state = view.lock();
    if (!state || !IsWindowOpen(*state))
        throw std::runtime_error("The window of the script function has closed.");
    return InvokeScriptFunction(state, id, arguments);
}

bool ScriptFunctionReference::BelongsTo(const WindowState* target) const {
    return target != nullptr && target == viewIdentity && !view.expired();
}

} // namespace Tarnwick::Engine::Backend
