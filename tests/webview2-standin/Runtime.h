#pragma once

#include "CdpConnection.h"
#include "Delivery.h"
#include "UriMapping.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::WebView2Standin {

class PageSession;

// What the stand-in keeps for the whole process, as WebView2 keeps one browser process per
// environment: the connection to Chromium, the UI thread's delivery queue, the scheme mapping,
// and the pages (one per controller) by their CDP session.
class Runtime {
    struct StartToken {}; // made only by Start: one runtime per process

public:
    Runtime(StartToken, std::unique_ptr<CdpConnection> connection,
            std::vector<std::string> customSchemes, std::string browserVersion);

    // The runtime of this process, or nothing before the first environment.
    static Runtime* Current();
    // Starts it on the calling thread (the app's UI thread) over an open connection.
    static Runtime& Start(std::unique_ptr<CdpConnection> connection,
                          std::vector<std::string> customSchemes, std::string browserVersion);

    // Lets the runtime go without ending it, at the process's end (its threads are gone then,
    // and waiting for them would hang the exit).
    static void Abandon();

    CdpConnection& Cdp() { return *cdp; }
    Delivery& Deliveries() { return delivery; }
    const UriMapping& Uris() const { return uris; }
    bool IsBrowserGone() const { return browserGone; }
    // Chromium's version ("156.0.8078.149"), which WebView2 reports as its own.
    const std::string& BrowserVersion() const { return version; }

    void AddPage(const std::string& sessionId, const std::shared_ptr<PageSession>& page);
    void RemovePage(const std::string& sessionId);

private:
    void OnEvent(const std::string& method, const JsonValue& params, const std::string& sessionId);
    void OnBrowserGone();

    std::unique_ptr<CdpConnection> cdp;
    Delivery delivery;
    UriMapping uris;
    std::string version;
    bool browserGone = false;
    std::map<std::string, std::weak_ptr<PageSession>> bySession;
};

// RPC_E_WRONG_THREAD unless called on the thread that created the environment ("Threading model
// for WebView2 apps": WebView2 objects are used from the UI thread that created them).
HRESULT CheckThread();

} // namespace Tarnwick::WebView2Standin
