#pragma once

#include "app/engine/ViewState.h"

#include <optional>
#include <string>

namespace Tarnwick::Engine::Internal {

// Opens `url` (resolved against the opener's document; only this://app/ documents) in a modal
// dialogue over the opener. `reply` is answered with the JSON its view.close(value) passed, or
// with undefined when it closes otherwise.
void OpenDialog(ViewState& opener, const std::string& url,
                std::optional<std::string> parametersJson, int width, int height,
                PendingReply reply);

} // namespace Tarnwick::Engine::Internal
