#pragma once

#include "engine/Value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick::Engine::Backend {

class WindowState;

// A script function registered in a document's function table under `id`. The table keeps the
// function alive until the reference is destroyed; destruction on another thread hands the
// release to the UI thread (dropped when the engine has stopped or the window is gone). The life
// cycle is written once (ScriptFunctionReference.cpp); each backend defines its WindowState and
// supplies the hooks below over its own bridge.
class ScriptFunctionReference : public ScriptFunction {
public:
    ScriptFunctionReference(std::weak_ptr<WindowState> view, std::int64_t id);
    ~ScriptFunctionReference() override;

    // Calls the function with `this` undefined and waits for its result (not for a promise it
    // returns). Throws std::runtime_error as the DOM operations do.
    Value Invoke(const std::vector<Value>& arguments) override;

    bool BelongsTo(const WindowState* view) const;
    std::int64_t Id() const { return id; }

private:
    std::weak_ptr<WindowState> view;
    const WindowState* viewIdentity;
    std::int64_t id;
};

// What each backend supplies (its ScriptFunctionHooks.cpp).
bool IsWindowOpen(const WindowState& state);
// Drops function `id` from the document's table, without waiting.
void ReleaseScriptFunction(WindowState& state, std::int64_t id);
// Calls function `id` of the document and waits for its result.
Value InvokeScriptFunction(const std::shared_ptr<WindowState>& state, std::int64_t id,
                           const std::vector<Value>& arguments);

} // namespace Tarnwick::Engine::Backend
