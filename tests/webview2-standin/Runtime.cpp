/*
 * Holds the one runtime of the process in a function-local static and routes CDP events to pages
 * by session id. Events from the connection reach OnEvent and go to the live page for their
 * session. The connection's closing marks the browser as gone and tells each live page. Pages are
 * held by weak pointers, so an entry whose page has been destroyed is skipped rather than kept
 * alive.
 */
#include "Runtime.h"

#include "PageSession.h"

namespace Tarnwick::WebView2Standin {
namespace {

std::unique_ptr<Runtime>& Instance() {
    static std::unique_ptr<Runtime> instance;
    return instance;
}

} // namespace

Runtime* Runtime::Current() {
    return Instance().get();
}

void Runtime::Abandon() {
    // Deliberately not destroyed: the process's end frees everything.
    [[maybe_unused]] Runtime* const left = Instance().release();
}

Runtime& Runtime::Start(std::unique_ptr<CdpConnection> connection,
                        std::vector<std::string> customSchemes, std::string browserVersion) {
    // Assigning replaces any runtime started earlier, which destroys it.
    Instance() = std::make_unique<Runtime>(StartToken{}, std::move(connection),
                                           std::move(customSchemes), std::move(browserVersion));
    return *Instance();
}

Runtime::Runtime(StartToken, std::unique_ptr<CdpConnection> connection,
                 std::vector<std::string> customSchemes, std::string browserVersion)
    : cdp(std::move(connection)), uris(std::move(customSchemes)),
      version(std::move(browserVersion)) {
    cdp->SetEventSink([this](const std::string& method, const JsonValue& params,
                             const std::string& sessionId) { OnEvent(method, params, sessionId); });
    cdp->SetClosedHandler([this] { OnBrowserGone(); });
}

void Runtime::AddPage(const std::string& sessionId, const std::shared_ptr<PageSession>& page) {
    bySession[sessionId] = page;
}

void Runtime::RemovePage(const std::string& sessionId) {
    bySession.erase(sessionId);
}

// Everything the stand-in listens to comes from a page's session.
void Runtime::OnEvent(const std::string& method, const JsonValue& params,
                      const std::string& sessionId) {
    // Events with no matching session, including browser-level events, are dropped.
    const auto found = bySession.find(sessionId);
    if (found != bySession.end())
        if (const auto page = found->second.lock())
            page->OnEvent(method, params);
}

void Runtime::OnBrowserGone() {
    browserGone = true;
    // Iterates over a copy, so pages can add or remove map entries during their callbacks without
    // invalidating the loop.
    const auto pages = bySession;
    for (const auto& [id, weak] : pages)
        if (const auto page = weak.lock())
            page->OnBrowserGone();
}

HRESULT CheckThread() {
    Runtime* runtime = Runtime::Current();
    // With no runtime yet, every thread passes.
    return runtime && !runtime->Deliveries().IsOnOwnerThread() ? RPC_E_WRONG_THREAD : S_OK;
}

} // namespace Tarnwick::WebView2Standin
