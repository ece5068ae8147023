/*
 * Creates the engine's main window with HandleScriptCall as its script handler, which answers a
 * call by looking its name up in a fixed table.
 */
#include "app/SciterFrame.h"

#include "app/AboutWindow.h"
#include "app/FormBinding.h"
#include "app/NativeAsync.h"
#include "app/engine/Window.h"
#include "support/ErrorAlert.h"

#include <functional>
#include <string_view>

namespace Tarnwick {
namespace {

using Engine::Value;
using Arguments = std::vector<Value>;

struct ScriptFunctionEntry {
    std::string_view name;
    std::size_t argumentCount;
    Value (*call)(const Arguments& args);
};

// The lambdas capture nothing, so each converts to the plain function pointer that the entry
// holds. An entry may index its arguments up to argumentCount - 1 only because the count is
// checked before the call.
constexpr ScriptFunctionEntry FunctionTable[] = {
    {"tisErrorAlert", 2, [](const Arguments& a) { return Value::Bool(ErrorAlert(a[0], a[1])); }},
    {"tisPopulateFormValues", 0,
     [](const Arguments&) { return Value::Bool(AppConfig::PopulateFormValues()); }},
    {"tisSaveFormValues", 1,
     [](const Arguments& a) { return Value::Bool(AppConfig::SaveFormValues(a[0])); }},
    {"tisPopulateAboutWindow", 0,
     [](const Arguments&) { return Value::Bool(Version::PopulateAboutWindow()); }},
    {"tisCallNativeAsync", 5,
     [](const Arguments& a) { return NativeAsync::CallFunction(a[0], a[1], a[2], a[3], a[4]); }},
};

} // namespace

SciterFrame::SciterFrame() : window(Engine::Window::CreateMain(&SciterFrame::HandleScriptCall)) {}

std::optional<Value> SciterFrame::HandleScriptCall(const std::string& name, const Arguments& args) {
    for (const ScriptFunctionEntry& entry : FunctionTable) {
        // The first entry with the name decides: a wrong argument count gives nullopt at once,
        // without looking further.
        if (entry.name == name)
            return args.size() == entry.argumentCount ? std::optional<Value>(entry.call(args))
                                                      : std::nullopt;
    }
    return std::nullopt;
}

} // namespace Tarnwick
