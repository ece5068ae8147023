#pragma once

#include "engine/Value.h"

#include <cstdint>
#include <memory>

namespace Tarnwick::Engine::Backend {

class WindowState;

// A script function registered in a document's function table under `id`. The table keeps the
// function alive until the reference is destroyed; destruction on another thread hands the
// release to the UI thread (dropped when the engine has stopped or the window is gone). Each
// backend defines its WindowState and implements this over its own bridge.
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

} // namespace Tarnwick::Engine::Backend
