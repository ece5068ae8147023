#include "engine/ScriptCall.h"

#include "engine/Engine.h"

#include <exception>
#include <map>

namespace Tarnwick::Engine {
namespace {

constexpr int DefaultDialogWidth = 360;
constexpr int DefaultDialogHeight = 360;

// Data arguments (dialogue parameters, close values) arrive as JSON text.
std::optional<std::string> DataArgument(const Value& value) {
    if (value.GetType() == Value::Type::String)
        return value.ToString();
    return std::nullopt;
}

using Arguments = std::vector<Value>;
using Reply = std::unique_ptr<ScriptReply>;

struct Service {
    std::size_t minArguments;
    std::size_t maxArguments;
    void (*run)(WindowServiceHost& host, const Arguments& args, Reply& reply);
};

const std::map<std::string, Service, std::less<>>& Services() {
    static const std::map<std::string, Service, std::less<>> services{
        {"close",
         {0, 1,
          [](WindowServiceHost& host, const Arguments& args, Reply&) {
              host.CloseWithValue(args.empty() ? std::nullopt : DataArgument(args[0]));
          }}},
        {"minimize",
         {0, 0, [](WindowServiceHost& host, const Arguments&, Reply&) { host.MinimizeWindow(); }}},
        {"maximize",
         {0, 0,
          [](WindowServiceHost& host, const Arguments&, Reply&) { host.ToggleMaximizeWindow(); }}},
        {"beginMove",
         {2, 2,
          [](WindowServiceHost& host, const Arguments& args, Reply&) {
              host.BeginMove(args[0].ToInt(), args[1].ToInt());
          }}},
        {"beginResize",
         {3, 3,
          [](WindowServiceHost& host, const Arguments& args, Reply&) {
              host.BeginResize(args[0].ToString(), args[1].ToInt(), args[2].ToInt());
          }}},
        {"selectFolder",
         {2, 2,
          [](WindowServiceHost& host, const Arguments& args, Reply& reply) {
              host.SelectFolder(args[0].ToString(), args[1].ToString(), std::move(reply));
          }}},
        {"launch",
         {1, 1,
          [](WindowServiceHost&, const Arguments& args, Reply& reply) {
              reply->Resolve(Value::Bool(LaunchUri(args[0].ToString())));
          }}},
        {"fileExists",
         {1, 1,
          [](WindowServiceHost& host, const Arguments& args, Reply& reply) {
              const std::string path = args[0].ToString();
              reply->Resolve(Value::Bool(!path.empty() && host.FileExists(path)));
          }}},
        {"dialog",
         {2, 4,
          [](WindowServiceHost& host, const Arguments& args, Reply& reply) {
              const bool sized = args.size() == 4 && args[2].ToInt() > 0 && args[3].ToInt() > 0;
              host.OpenDialog(args[0].ToString(), DataArgument(args[1]),
                              sized ? args[2].ToInt() : DefaultDialogWidth,
                              sized ? args[3].ToInt() : DefaultDialogHeight, std::move(reply));
          }}},
        {"dialogParameters",
         {0, 0,
          [](WindowServiceHost& host, const Arguments&, Reply& reply) {
              reply->ResolveData(host.DialogParameters());
          }}},
        {"preventClose",
         {1, 1,
          [](WindowServiceHost& host, const Arguments& args, Reply&) {
              host.PreventClose(args[0].ToInt() != 0);
          }}},
        {"askBeforeClose",
         {1, 1,
          [](WindowServiceHost& host, const Arguments& args, Reply&) {
              host.AskBeforeClose(args[0].ToInt() != 0);
          }}},
        {"setModal",
         {1, 1,
          [](WindowServiceHost& host, const Arguments& args, Reply&) {
              host.SetModal(args[0].ToInt() != 0);
          }}},
        {"copyText",
         {1, 1,
          [](WindowServiceHost& host, const Arguments& args, Reply& reply) {
              reply->Resolve(Value::Bool(host.CopyText(args[0].ToString())));
          }}},
    };
    return services;
}

// True when `name` is one of the engine's services (answered, or rejected for its arguments).
bool AnswerService(WindowServiceHost& host, const std::string& name, const Arguments& args,
                   Reply& reply) {
    const auto found = Services().find(name);
    if (found == Services().end())
        return false;
    const Service& service = found->second;
    // A dialogue takes both sizes or neither.
    if (args.size() < service.minArguments || args.size() > service.maxArguments ||
        (name == "dialog" && args.size() == 3))
        reply->RejectAsMissing();
    else if (!host.IsOpen())
        reply->Reject("The window has closed.");
    else
        service.run(host, args, reply);
    return true;
}

} // namespace

void AnswerScriptCall(WindowServiceHost& host, const ScriptCallHandler* handler,
                      const std::string& name, const std::vector<Value>& args, Reply reply) {
    try {
        if (AnswerService(host, name, args, reply))
            return;
        std::optional<Value> result;
        if (handler != nullptr && *handler)
            result = (*handler)(name, args);
        if (result)
            reply->Resolve(*result);
        else
            reply->RejectAsMissing();
    } catch (const std::exception& e) {
        if (reply)
            reply->Reject(e.what());
    } catch (const std::string& text) {
        if (reply)
            reply->Reject(text);
    } catch (...) {
        if (reply)
            reply->Reject("Native code failed.");
    }
}

} // namespace Tarnwick::Engine
