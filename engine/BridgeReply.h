#pragma once

#include "engine/ScriptCall.h"

#include <memory>
#include <optional>
#include <string>

namespace Tarnwick::Engine::Backend {

class WindowState;

// The reply texts of a script message, which each backend writes with its own JSON:
// {"value": v} (a function only for the document of `target`), {"json": text or null},
// {"error": text}, {"missing": true}.
std::string ValueReply(const Value& value, const WindowState* target);
std::string DataReply(const std::optional<std::string>& json);
std::string ErrorReply(const std::string& message);
std::string MissingReply();

// A script message's answer, given now or later (dialogues, the folder chooser), as the bridge's
// reply text. It answers once; a reply destroyed unanswered resolves the promise with undefined
// (each backend's destructor calls ResolveIfUnanswered, as Send is its own).
class BridgeReply : public ScriptReply {
public:
    BridgeReply(const BridgeReply&) = delete;
    BridgeReply& operator=(const BridgeReply&) = delete;

    void Resolve(const Value& value) final;
    void ResolveData(const std::optional<std::string>& json) final;
    void Reject(const std::string& message) final;
    void RejectAsMissing() final;

protected:
    // `target`: the window whose script asked; function values are answered for its document.
    explicit BridgeReply(std::weak_ptr<WindowState> target);
    void ResolveIfUnanswered();
    const std::weak_ptr<WindowState>& Target() const { return target; }
    // Sends the reply text over the backend's channel (once).
    virtual void Send(const std::string& replyJson) = 0;

private:
    void Answer(const std::string& replyJson);
    std::weak_ptr<WindowState> target;
    bool answered = false;
};

} // namespace Tarnwick::Engine::Backend
