#pragma once

#include "engine/webview2/ComPtr.h"

#include <WebView2.h>
#include <cstdint>
#include <utility>
#include <vector>

namespace Tarnwick::WebView2Standin {

using Engine::Backend::ComPtr;

// The handlers added to one WebView2 event, by their registration tokens.
template <typename Handler> class HandlerList {
public:
    HRESULT Add(Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token)
            return E_POINTER;
        token->value = next++;
        handlers.emplace_back(token->value, ComPtr<Handler>::Retain(handler));
        return S_OK;
    }
    HRESULT Remove(EventRegistrationToken token) {
        std::erase_if(handlers, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    bool IsEmpty() const { return handlers.empty(); }
    // A copy: a handler may add or remove handlers while the event is raised.
    std::vector<ComPtr<Handler>> Current() const {
        std::vector<ComPtr<Handler>> current;
        for (const auto& entry : handlers)
            current.push_back(entry.second);
        return current;
    }
    void Clear() { handlers.clear(); }

private:
    std::int64_t next = 1;
    std::vector<std::pair<std::int64_t, ComPtr<Handler>>> handlers;
};

} // namespace Tarnwick::WebView2Standin
