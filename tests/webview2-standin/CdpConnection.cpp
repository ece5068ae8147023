/*
 * Implements a DevTools protocol connection over a WebSocket that hands every reply and event to
 * the thread that opened it. A reader thread parses each received frame into a JSON object, queues
 * it under a mutex and posts one wake message to a hidden message-only window. That window's
 * procedure, run by the opening thread's message loop, drains the queue and routes each message to
 * the Reply with the same id or to the event sink. When the reader ends, the rest of the queue is
 * delivered, each still-pending reply gets two nulls, and the closed handler runs once.
 */
#include "CdpConnection.h"

#include "WebSocket.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace Tarnwick::WebView2Standin {
namespace {

using Tarnwick::Engine::Backend::JsonQuote;
using Tarnwick::Engine::Backend::ParseJson;

// Posted to the connection's own window, so WM_APP cannot meet anyone else's meaning.
constexpr UINT messagesArrived = WM_APP + 1;
constexpr wchar_t connectionWindowClass[] = L"TarnwickStandinCdpConnection";

void ReportCdpProblem(const std::string& text) {
    const std::string line = "CdpConnection: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    OutputDebugStringA(line.c_str());
}

// Callbacks are the caller's code: whatever they throw stops at the window procedure.
template <typename Callback> void RunGuarded(const char* what, Callback&& callback) {
    try {
        callback();
    } catch (const std::exception& error) {
        ReportCdpProblem(std::string(what) + " threw: " + error.what());
    } catch (...) {
        ReportCdpProblem(std::string(what) + " threw an exception");
    }
}

// The module this code is linked into (the stand-in DLL or a test program): the window class
// belongs to it, not to whichever program loaded it.
HMODULE CodeModule() {
    // The address of a function in this module finds the module; with UNCHANGED_REFCOUNT no
    // matching release is needed.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ReportCdpProblem), &module);
    return module;
}

struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// Builds a JSON-RPC error object; -32602 and -32603 below are the standard invalid-params and
// internal-error codes.
JsonValue ErrorObject(double code, const std::string& message) {
    JsonValue error;
    error.kind = JsonValue::Kind::Object;
    error.members["code"].kind = JsonValue::Kind::Number;
    error.members["code"].number = code;
    error.members["message"].kind = JsonValue::Kind::String;
    error.members["message"].text = message;
    return error;
}

class BrowserConnection final : public CdpConnection {
public:
    explicit BrowserConnection(std::unique_ptr<WebSocket> connected)
        : socket(std::move(connected)) {}
    ~BrowserConnection() override;
    BrowserConnection(const BrowserConnection&) = delete;
    BrowserConnection& operator=(const BrowserConnection&) = delete;

    bool Start(std::string& problem);

    int Send(const std::string& method, const std::string& paramsJson, const std::string& sessionId,
             Reply reply) override;
    void SetEventSink(EventSink sink) override { eventSink = std::move(sink); }
    void SetClosedHandler(std::function<void()> closed) override {
        closedHandler = std::move(closed);
    }
    bool IsOpen() const override { return open; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static bool RegisterWindowClass();

    void ReadUntilClosed();
    void Enqueue(JsonValue message);
    void Wake();
    void Deliver();
    void Dispatch(const JsonValue& message);

    std::unique_ptr<WebSocket> socket;
    OwnedWindow window;
    std::thread reader;
    std::atomic<bool> stopping{false};
    // Set at construction, so the thread that calls Open owns sending and receives every callback.
    const DWORD openingThread = GetCurrentThreadId();

    // Between the reader and the opening thread.
    std::mutex queueMutex;
    std::deque<JsonValue> queue;
    bool readerEnded = false;
    // At most one wake message is outstanding; further wakes are dropped until Deliver clears
    // this.
    bool wakePending = false;

    // The opening thread's own.
    std::map<int, Reply> pending;
    // Starts at 1 so that 0, returned by a refused Send, is never a real id.
    int nextId = 1;
    EventSink eventSink;
    std::function<void()> closedHandler;
    bool closedDelivered = false;
    std::atomic<bool> open{true};
    // Expires when the connection is destroyed, also from inside one of its own callbacks.
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

bool BrowserConnection::RegisterWindowClass() {
    // A function-local static registers the class once per process; a class already registered by
    // this module's code counts as success.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &BrowserConnection::WindowProcedure;
        windowClass.hInstance = CodeModule();
        windowClass.lpszClassName = connectionWindowClass;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

bool BrowserConnection::Start(std::string& problem) {
    if (!RegisterWindowClass()) {
        problem = "cannot register the connection's window class (error " +
                  std::to_string(GetLastError()) + ")";
        return false;
    }
    window.reset(CreateWindowExW(0, connectionWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, CodeModule(), nullptr));
    if (!window) {
        problem = "cannot create the connection's message window (error " +
                  std::to_string(GetLastError()) + ")";
        return false;
    }
    // The back pointer is stored before the reader starts, so the first wake already finds the
    // object.
    SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    try {
        reader = std::thread([this] { ReadUntilClosed(); });
    } catch (const std::exception& error) {
        problem = std::string("cannot start the connection's reader thread: ") + error.what();
        return false;
    }
    return true;
}

BrowserConnection::~BrowserConnection() {
    // Expiring first lets a Deliver further up the stack, when the destructor runs inside a
    // callback, see living expired and return without touching members. Clearing the window's
    // pointer makes an already posted wake a no-op. Shutdown makes Receive return so the join
    // ends. Replies still pending are not called.
    alive.reset();
    stopping = true;
    if (window)
        SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
    socket->Shutdown();
    if (reader.joinable())
        reader.join();
    // Messages still posted to the window go with it.
    window.reset();
}

int BrowserConnection::Send(const std::string& method, const std::string& paramsJson,
                            const std::string& sessionId, Reply reply) {
    // The bookkeeping is the opening thread's alone; from elsewhere nothing is sent (id 0).
    if (GetCurrentThreadId() != openingThread) {
        ReportCdpProblem("Send(" + method + ") from a thread other than the opening one: refused");
        return 0;
    }
    // The reply is stored before any check, so every accepted id is answered later through
    // Deliver, whether by DevTools, a synthesized error or the close.
    const int id = nextId++;
    try {
        pending.emplace(id, std::move(reply));
        const std::string params = paramsJson.empty() ? "{}" : paramsJson;
        const auto parsed = ParseJson(params);
        if (!parsed || parsed->kind != JsonValue::Kind::Object) {
            // DevTools answers unreadable JSON without the id, so the reply would never come:
            // refused here, and answered later like any other.
            JsonValue answer;
            answer.kind = JsonValue::Kind::Object;
            answer.members["id"].kind = JsonValue::Kind::Number;
            answer.members["id"].number = id;
            answer.members["error"] =
                ErrorObject(-32602, "Invalid params: not a JSON object: " + params.substr(0, 200));
            // For example, "[1]" parses but is not an object: the -32602 error for this id is
            // queued and reaches the reply on the next delivery.
            Enqueue(std::move(answer));
            return id;
        }
        if (!open) {
            // Closed: the reply is failed by the next delivery, never from inside Send.
            Wake();
            return id;
        }
        std::string text = "{\"id\":" + std::to_string(id) + ",\"method\":" + JsonQuote(method);
        if (!sessionId.empty())
            text += ",\"sessionId\":" + JsonQuote(sessionId);
        text += ",\"params\":" + params + "}";
        // A failed write ends the connection: the reader returns, and the pending replies and
        // the closed handler follow on this thread.
        if (!socket->SendText(text))
            socket->Shutdown();
    } catch (const std::exception& error) {
        ReportCdpProblem("sending " + method + " failed: " + error.what());
        socket->Shutdown();
    }
    return id;
}

void BrowserConnection::ReadUntilClosed() {
    try {
        // Receive yields nothing once the socket closes. Frames that are not JSON objects are
        // reported and skipped, and the others are queued in arrival order.
        while (auto text = socket->Receive()) {
            auto message = ParseJson(*text);
            if (!message || message->kind != JsonValue::Kind::Object) {
                ReportCdpProblem("not a JSON object from DevTools: " + text->substr(0, 200));
                continue;
            }
            Enqueue(std::move(*message));
        }
    } catch (const std::exception& error) {
        // Out of memory for a message, most likely: the connection cannot go on without it.
        ReportCdpProblem(std::string("reading failed: ") + error.what());
        socket->Shutdown();
    }
    {
        const std::lock_guard lock(queueMutex);
        // Set under the lock before the last wake, so the Deliver it triggers sees the end of
        // input together with the final messages.
        readerEnded = true;
    }
    Wake();
}

void BrowserConnection::Enqueue(JsonValue message) {
    {
        const std::lock_guard lock(queueMutex);
        queue.push_back(std::move(message));
    }
    Wake();
}

void BrowserConnection::Wake() {
    {
        const std::lock_guard lock(queueMutex);
        if (wakePending)
            return;
        wakePending = true;
    }
    // If posting fails or the destructor has begun, the flag is cleared so a later wake can try
    // again.
    if (stopping || !PostMessageW(window.get(), messagesArrived, 0, 0)) {
        const std::lock_guard lock(queueMutex);
        wakePending = false;
    }
}

LRESULT CALLBACK BrowserConnection::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    if (message != messagesArrived)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* connection =
        reinterpret_cast<BrowserConnection*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A null pointer means the connection is being destroyed; the message is then ignored.
    if (connection)
        RunGuarded("delivering DevTools messages", [connection] { connection->Deliver(); });
    return 0;
}

// One message at a time off the shared queue. Before each callback, a wake is posted when more
// is waiting: a callback that runs a message loop of its own (a modal dialog, a synchronous wait)
// gets the later messages there, in order, and this loop then finds them taken.
void BrowserConnection::Deliver() {
    const std::weak_ptr<const bool> living = alive;
    {
        const std::lock_guard lock(queueMutex);
        // Cleared before draining, so a message queued meanwhile posts a fresh wake instead of
        // being lost.
        wakePending = false;
    }
    for (;;) {
        std::optional<JsonValue> next;
        bool moreToDo = false;
        {
            const std::lock_guard lock(queueMutex);
            if (!queue.empty()) {
                next = std::move(queue.front());
                queue.pop_front();
            }
            // A finished reader also counts as more to do, so the close steps below run after the
            // last message.
            moreToDo = !queue.empty() || readerEnded;
        }
        if (next) {
            if (moreToDo)
                Wake();
            Dispatch(*next);
            // The callback may have destroyed the connection; no member may be touched after that.
            if (living.expired())
                return;
            continue;
        }
        if (!moreToDo)
            return;
        // The socket ended and everything it brought was delivered.
        open = false;
        if (!pending.empty()) {
            // Pending replies are failed one per pass in ascending id order, each after a wake,
            // for the same reentrancy reason as messages.
            Reply reply = std::move(pending.begin()->second);
            pending.erase(pending.begin());
            Wake();
            if (reply)
                RunGuarded("a reply (connection closed)", [&reply] { reply(nullptr, nullptr); });
            if (living.expired())
                return;
            continue;
        }
        if (!closedDelivered) {
            closedDelivered = true;
            // Copied so that the handler can replace itself or destroy the connection while
            // running.
            const auto closed = closedHandler;
            if (closed)
                RunGuarded("the closed handler", closed);
        }
        return;
    }
}

void BrowserConnection::Dispatch(const JsonValue& message) {
    if (const JsonValue* id = message.Member("id"); id && id->kind == JsonValue::Kind::Number) {
        const auto found = pending.find(static_cast<int>(id->number));
        if (found == pending.end())
            return;
        // Removed before the call, so a reentrant delivery cannot run the same reply twice; an
        // unknown id is dropped.
        Reply reply = std::move(found->second);
        pending.erase(found);
        const JsonValue* result = message.Member("result");
        const JsonValue* error = message.Member("error");
        const JsonValue malformed =
            ErrorObject(-32603, "a reply with neither result nor error from DevTools");
        // A reply with neither member still reaches its caller, as an internal error.
        if (!result && !error)
            error = &malformed;
        if (reply)
            RunGuarded("a reply", [&] { reply(error ? nullptr : result, error); });
        return;
    }
    const JsonValue* method = message.Member("method");
    if (!method || method->kind != JsonValue::Kind::String) {
        ReportCdpProblem("a message from DevTools that is neither a reply nor an event");
        return;
    }
    static const JsonValue noParams = [] {
        JsonValue empty;
        empty.kind = JsonValue::Kind::Object;
        return empty;
    }();
    const JsonValue* params = message.Member("params");
    const JsonValue* session = message.Member("sessionId");
    // Copied so that the sink may be replaced from inside itself; a missing params becomes an
    // empty object, and a missing or non-string session becomes an empty string.
    const auto sink = eventSink;
    if (sink)
        RunGuarded("the event sink", [&] {
            sink(method->text, params ? *params : noParams,
                 session && session->kind == JsonValue::Kind::String ? session->text : "");
        });
}

} // namespace

std::unique_ptr<CdpConnection> CdpConnection::Open(const std::string& webSocketUrl,
                                                   std::string& problem) {
    // Connecting, constructing and starting run in that order; any exception becomes the problem
    // text and a null result.
    try {
        auto socket = WebSocket::Connect(webSocketUrl, problem);
        if (!socket)
            return nullptr;
        auto connection = std::make_unique<BrowserConnection>(std::move(socket));
        if (!connection->Start(problem))
            return nullptr;
        return connection;
    } catch (const std::exception& error) {
        problem = std::string("cannot open the DevTools connection: ") + error.what();
        return nullptr;
    }
}

} // namespace Tarnwick::WebView2Standin
