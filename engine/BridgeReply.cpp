#include "engine/BridgeReply.h"

namespace Tarnwick::Engine::Backend {

BridgeReply::BridgeReply(std::weak_ptr<WindowState> asking) : target(std::move(asking)) {}

void BridgeReply::ResolveIfUnanswered() {
    if (!answered)
        Answer(ValueReply(Value(), nullptr));
}

void BridgeReply::Resolve(const Value& value) {
    Answer(ValueReply(value, target.lock().get()));
}

void BridgeReply::ResolveData(const std::optional<std::string>& json) {
    Answer(DataReply(json));
}

void BridgeReply::Reject(const std::string& message) {
    Answer(ErrorReply(message));
}

void BridgeReply::RejectAsMissing() {
    Answer(MissingReply());
}

void BridgeReply::Answer(const std::string& replyJson) {
    if (answered)
        return;
    answered = true;
    Send(replyJson);
}

} // namespace Tarnwick::Engine::Backend
