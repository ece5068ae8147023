// The DevTools connection against a real headless Chromium, which chromium_session.py starts on
// the Linux side and names in TARNWICK_WEBVIEW2_STANDIN_CDP (ctest runs this program so).
#include "CdpConnection.h"
#include "MessagePump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick::WebView2Standin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Tarnwick::Engine::Backend::JsonQuote;

// Names the environment variable that holds the browser's DevTools WebSocket address; every test
// that needs a browser skips when it is unset or empty.
constexpr char addressVariable[] = "TARNWICK_WEBVIEW2_STANDIN_CDP";

// Gives "" both when the variable is missing and when it is set to nothing, so callers only have
// to test for emptiness.
std::string BrowserAddress() {
    const char* url = std::getenv(addressVariable);
    return url ? url : "";
}

using Testing::PumpFor;
using Testing::PumpUntil;

// A command's answer as the reply saw it.
struct Answer {
    // Set by any reply, including one given two null pointers (the connection closed first), so a
    // test can wait for it and then tell the three outcomes apart by `result` and `error`.
    bool answered = false;
    // Copies of what the reply was handed, kept as values so the test can read them after the
    // reply has returned.
    std::optional<JsonValue> result;
    std::optional<JsonValue> error;
    // The thread the reply ran on, compared with the test's own thread to check that delivery
    // happens on the opening thread.
    DWORD thread = 0;

    // A member of the result read as text, such as Text("product") on Browser.getVersion's answer;
    // "" when there is no result or no such member.
    std::string Text(const char* member) const {
        const JsonValue* value = result ? result->Member(member) : nullptr;
        return value ? value->text : "";
    }
    // The error's numeric code, such as -32601 for an unknown method; 0 when there is no error or
    // it has no code.
    double ErrorCode() const {
        const JsonValue* code = error ? error->Member("code") : nullptr;
        return code ? code->number : 0;
    }
    std::string ErrorMessage() const {
        const JsonValue* message = error ? error->Member("message") : nullptr;
        return message ? message->text : "";
    }
};

// The reply captures `answer` by reference, so that Answer must outlive the reply's run: Call
// waits on a local, and the many-commands test sizes its vector before sending.
CdpConnection::Reply Recorder(Answer& answer) {
    return [&answer](const JsonValue* result, const JsonValue* error) {
        answer.answered = true;
        answer.thread = GetCurrentThreadId();
        if (result)
            answer.result = *result;
        if (error)
            answer.error = *error;
    };
}

// One event as the sink saw it, with the thread it ran on.
struct Event {
    std::string method;
    JsonValue params;
    std::string sessionId;
    DWORD thread = 0;
};

class CdpConnectionTest : public ::testing::Test {
protected:
    // GTEST_SKIP leaves SetUp and skips the test body. The sink is installed before any test
    // sends, so each event that arrives on this connection is appended to `events`.
    void SetUp() override {
        url = BrowserAddress();
        if (url.empty())
            GTEST_SKIP() << addressVariable
                         << " is not set: run this program under chromium_session.py (ctest "
                            "does), which starts Chromium and names its DevTools address there";
        std::string problem;
        connection = CdpConnection::Open(url, problem);
        ASSERT_TRUE(connection) << problem;
        ASSERT_TRUE(connection->IsOpen());
        connection->SetEventSink([this](const std::string& method, const JsonValue& params,
                                        const std::string& sessionId) {
            events.push_back({method, params, sessionId, GetCurrentThreadId()});
        });
    }

    // Pumps this thread's messages until the reply has run. EXPECT rather than ASSERT lets a
    // missing reply be reported while the test goes on with an empty Answer.
    Answer Call(const std::string& method, const std::string& params = "{}",
                const std::string& sessionId = "") {
        Answer answer;
        connection->Send(method, params, sessionId, Recorder(answer));
        EXPECT_TRUE(PumpUntil([&] { return answer.answered; })) << method << " got no reply";
        return answer;
    }

    // The first event of `method` whose params satisfy `matches`, waiting for it.
    template <typename Match> const Event* WaitForEvent(const std::string& method, Match matches) {
        // Stays null when pumping ends without a match, which callers check before using it.
        const Event* found = nullptr;
        // Each check scans all events from the start, so one that arrived during an earlier Call
        // still counts.
        PumpUntil([&] {
            for (const Event& event : events)
                if (event.method == method && matches(event)) {
                    found = &event;
                    return true;
                }
            return false;
        });
        return found;
    }

    std::string url;
    std::unique_ptr<CdpConnection> connection;
    std::vector<Event> events;
};

TEST_F(CdpConnectionTest, RepliesComeByIdOnTheOpeningThreadNeverFromInsideSend) {
    const DWORD thisThread = GetCurrentThreadId();

    Answer version;
    // Send is called directly, not through Call, so `answered` can be checked the moment Send
    // returns.
    const int id = connection->Send("Browser.getVersion", "{}", "", Recorder(version));
    EXPECT_GT(id, 0);
    EXPECT_FALSE(version.answered) << "a reply ran inside Send";
    ASSERT_TRUE(PumpUntil([&] { return version.answered; }));
    ASSERT_TRUE(version.result) << version.ErrorMessage();
    EXPECT_FALSE(version.error);
    EXPECT_NE(version.Text("product").find("Chrome/"), std::string::npos)
        << version.Text("product");
    EXPECT_EQ(version.thread, thisThread);

    // DevTools' own error, with the method name travelling quoted both ways.
    const std::string strangeMethod = "Tarnwick.no\"Such\\Method";
    const Answer unknown = Call(strangeMethod);
    ASSERT_TRUE(unknown.error);
    EXPECT_FALSE(unknown.result);
    // -32601 is JSON-RPC's "method not found" code.
    EXPECT_EQ(unknown.ErrorCode(), -32601);
    EXPECT_NE(unknown.ErrorMessage().find(strangeMethod), std::string::npos)
        << unknown.ErrorMessage();

    // Parameters that are no JSON object never reach DevTools (it would answer without the id);
    // the refusal still comes later, like a reply.
    for (const std::string params : {"{\"discover\": tru", "[]", "42", "{} {}"}) {
        Answer refused;
        connection->Send("Target.setDiscoverTargets", params, "", Recorder(refused));
        EXPECT_FALSE(refused.answered) << params;
        ASSERT_TRUE(PumpUntil([&] { return refused.answered; })) << params;
        ASSERT_TRUE(refused.error) << params;
        EXPECT_EQ(refused.ErrorCode(), -32602) << params;
        EXPECT_EQ(refused.thread, thisThread);
    }

    // No params at all ("") is an empty object; a session DevTools does not know is its error.
    EXPECT_TRUE(Call("Browser.getVersion", "").result);
    const Answer noSession = Call("Runtime.evaluate", "{\"expression\":\"1\"}", "NO-SUCH-SESSION");
    ASSERT_TRUE(noSession.error);
    // Searching for "ession" matches the message whether it writes "Session" or "session".
    EXPECT_NE(noSession.ErrorMessage().find("ession"), std::string::npos)
        << noSession.ErrorMessage();

    // From another thread nothing is sent (id 0), and no reply ever runs.
    bool strayAnswered = false;
    // Starts at -1, so reading 0 afterwards proves that Send itself returned 0.
    int strayId = -1;
    // Joined before the check, so the other thread's Send has surely returned.
    std::thread([&] {
        strayId =
            connection->Send("Browser.getVersion", "{}", "",
                             [&](const JsonValue*, const JsonValue*) { strayAnswered = true; });
    }).join();
    EXPECT_EQ(strayId, 0);

    // A reply that throws is the caller's fault; the connection goes on.
    connection->Send("Browser.getVersion", "{}", "", [](const JsonValue*, const JsonValue*) {
        throw std::runtime_error("thrown by a test's reply");
    });
    EXPECT_TRUE(Call("Browser.getVersion").result);
    EXPECT_TRUE(connection->IsOpen());
    // Checked only now, after pumping, because a reply for the other thread's command could only
    // have run while messages were pumped.
    EXPECT_FALSE(strayAnswered);
}

TEST_F(CdpConnectionTest, ManyCommandsInFlightEachReachTheirOwnReplyInOrder) {
    constexpr int count = 400;
    std::vector<int> ids;
    std::vector<int> arrivals; // indexes, in the order replies ran
    // Sized once and never resized, so the references the replies write through stay valid.
    std::vector<Answer> answers(count);
    for (int i = 0; i < count; ++i) {
        // Even indexes send a known method, odd ones an unknown method whose name carries the
        // index, so each error can be traced back to its command.
        const bool known = i % 2 == 0;
        ids.push_back(
            connection->Send(known ? "Browser.getVersion" : "Tarnwick.missing" + std::to_string(i),
                             "{}", "", [&, i](const JsonValue* r, const JsonValue* e) {
                                 arrivals.push_back(i);
                                 Recorder(answers[static_cast<std::size_t>(i)])(r, e);
                             }));
    }
    ASSERT_TRUE(PumpUntil([&] { return arrivals.size() == count; })) << arrivals.size();
    // Extra pumping after all 400 replies so a reply delivered twice would show up as a larger
    // count.
    PumpFor(100ms);
    ASSERT_EQ(arrivals.size(), static_cast<std::size_t>(count)) << "a reply ran twice";
    for (int i = 0; i < count; ++i) {
        const Answer& answer = answers[static_cast<std::size_t>(i)];
        if (i % 2 == 0) {
            EXPECT_TRUE(answer.result && !answer.error) << i;
        } else {
            ASSERT_TRUE(answer.error) << i;
            // Each error names its own command: no reply went to another's callback.
            EXPECT_NE(answer.ErrorMessage().find("'Tarnwick.missing" + std::to_string(i) + "'"),
                      std::string::npos)
                << answer.ErrorMessage();
        }
        if (i > 0) {
            // Ids grow strictly with each Send.
            EXPECT_GT(ids[static_cast<std::size_t>(i)], ids[static_cast<std::size_t>(i) - 1]);
        }
    }
    // The browser answers its own commands in order; delivery keeps that order.
    std::vector<int> sorted = arrivals;
    // Arrivals that equal their own sorted copy mean the replies ran in exactly the order the
    // commands were sent.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(arrivals, sorted);

    // One round trip at a time: with Nagle's algorithm and delayed ACKs (a frame sent in two
    // writes) each would take some 40 ms.
    std::vector<double> roundTrips;
    // Sixty calls one after another; after sorting, index 30 is taken as the median, which a few
    // slow outliers cannot move much.
    for (int i = 0; i < 60; ++i) {
        const auto started = Clock::now();
        ASSERT_TRUE(Call("Browser.getVersion").result);
        roundTrips.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::sort(roundTrips.begin(), roundTrips.end());
    const double median = roundTrips[roundTrips.size() / 2];
    std::printf("[ measured ] Browser.getVersion round trip: median %.2f ms, fastest %.2f ms, "
                "slowest %.2f ms\n",
                median, roundTrips.front(), roundTrips.back());
    // 15 ms lies well below the roughly 40 ms a frame written in two pieces would cost.
    EXPECT_LT(median, 15.0);
}

TEST_F(CdpConnectionTest, EventsAndRepliesOfAnAttachedPageCarryTheirSession) {
    const DWORD thisThread = GetCurrentThreadId();
    // With discovery on, the browser's own session receives Target.targetCreated for new pages.
    ASSERT_TRUE(Call("Target.setDiscoverTargets", "{\"discover\":true}").result);
    const Answer created = Call("Target.createTarget", "{\"url\":\"about:blank\"}");
    ASSERT_TRUE(created.result) << created.ErrorMessage();
    const std::string targetId = created.Text("targetId");
    ASSERT_FALSE(targetId.empty());

    // Matched by targetId, since events for other targets may also arrive.
    const Event* createdEvent = WaitForEvent("Target.targetCreated", [&](const Event& event) {
        const JsonValue* info = event.params.Member("targetInfo");
        const JsonValue* id = info ? info->Member("targetId") : nullptr;
        return id && id->text == targetId;
    });
    ASSERT_TRUE(createdEvent) << "no Target.targetCreated for the new page";
    // A browser-level event comes with an empty session id.
    EXPECT_EQ(createdEvent->sessionId, "");
    EXPECT_EQ(createdEvent->thread, thisThread);

    // With flatten:true the answer carries a sessionId that later commands pass directly with
    // Send.
    const Answer attached = Call("Target.attachToTarget",
                                 "{\"targetId\":" + JsonQuote(targetId) + ",\"flatten\":true}");
    ASSERT_TRUE(attached.result) << attached.ErrorMessage();
    const std::string sessionId = attached.Text("sessionId");
    ASSERT_FALSE(sessionId.empty());

    // Events of the page come with its session.
    ASSERT_TRUE(Call("Runtime.enable", "{}", sessionId).result);
    const Event* context =
        WaitForEvent("Runtime.executionContextCreated", [](const Event&) { return true; });
    ASSERT_TRUE(context);
    EXPECT_EQ(context->sessionId, sessionId);
    ASSERT_TRUE(context->params.Member("context"));

    // Megabytes both ways (64-bit frame lengths): a long answer, then a long command.
    constexpr std::size_t longLength = 3 * 1024 * 1024;
    auto started = Clock::now();
    // returnByValue brings the built string back inside the answer itself, 'x' repeated longLength
    // times followed by "end".
    const Answer longAnswer = Call("Runtime.evaluate",
                                   "{\"expression\":\"'x'.repeat(" + std::to_string(longLength) +
                                       ") + 'end'\",\"returnByValue\":true}",
                                   sessionId);
    const double answerMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    ASSERT_TRUE(longAnswer.result) << longAnswer.ErrorMessage();
    const JsonValue* value = longAnswer.result->Member("result")->Member("value");
    ASSERT_TRUE(value);
    // The length is longLength + 3 for the "end" appended to the string.
    ASSERT_EQ(value->text.size(), longLength + 3);
    EXPECT_EQ(value->text, std::string(longLength, 'x') + "end");

    started = Clock::now();
    // Here the command's own text carries the 3 MiB string literal; its .length comes back as a
    // number.
    const Answer longCommand =
        Call("Runtime.evaluate",
             "{\"expression\":\"'" + std::string(longLength, 'y') + "'.length\"}", sessionId);
    const double commandMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    ASSERT_TRUE(longCommand.result) << longCommand.ErrorMessage();
    EXPECT_EQ(longCommand.result->Member("result")->Member("value")->number,
              static_cast<double>(longLength));
    std::printf("[ measured ] 3 MiB string: answer received in %.0f ms, command sent and "
                "answered in %.0f ms\n",
                answerMs, commandMs);

    // A screenshot, as the stand-in takes them: base64 PNG.
    const Answer screenshot = Call("Page.captureScreenshot", "{}", sessionId);
    ASSERT_TRUE(screenshot.result) << screenshot.ErrorMessage();
    // rfind(..., 0) == 0 tests that the data starts with the base64 form of the PNG file
    // signature.
    EXPECT_EQ(screenshot.Text("data").rfind("iVBORw0KGgo", 0), 0u);

    // The page's end reaches the browser's session as an event too.
    ASSERT_TRUE(Call("Target.closeTarget", "{\"targetId\":" + JsonQuote(targetId) + "}").result);
    // The page's end is reported to the browser's session, found by the closed page's targetId.
    EXPECT_TRUE(WaitForEvent("Target.targetDestroyed", [&](const Event& event) {
        const JsonValue* id = event.params.Member("targetId");
        return id && id->text == targetId;
    }));
    // Every recorded event, of the browser and of the page, ran on the test's thread.
    for (const Event& event : events)
        EXPECT_EQ(event.thread, thisThread) << event.method;
}

// A callback that waits in a message loop of its own (a modal dialog, a synchronous wait) still
// gets the later replies there, in order, and the outer delivery then goes on without repeats.
TEST_F(CdpConnectionTest, ANestedMessageLoopInsideACallbackGoesOnDelivering) {
    // Records the order in which the replies begin and end, nested ones included.
    std::vector<std::string> order;
    bool nestedDone = false;
    // The first reply runs its own message loop until `order` holds four entries: its own "first
    // begins" plus the three later replies.
    connection->Send("Browser.getVersion", "{}", "", [&](const JsonValue*, const JsonValue*) {
        order.push_back("first begins");
        // Gives up after 10 s; `nestedDone` is then false and the expected order fails.
        nestedDone = PumpUntil([&] { return order.size() == 4; }, 10s);
        order.push_back("first ends");
    });
    for (const char* name : {"second", "third", "fourth"})
        connection->Send("Browser.getVersion", "{}", "",
                         [&order, name](const JsonValue* result, const JsonValue*) {
                             // `name` points at a string literal, so copying the pointer into the
                             // capture is enough.
                             order.push_back(std::string(name) + (result ? "" : " failed"));
                         });
    Answer fifth;
    connection->Send("Browser.getVersion", "{}", "", Recorder(fifth));
    // The fifth reply may run inside the nested loop or in this outer one; the extra pumping
    // afterwards shows whether any reply ran twice.
    ASSERT_TRUE(PumpUntil([&] { return fifth.answered; }));
    PumpFor(100ms);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "second", "third", "fourth",
                                               "first ends"}));
}

TEST_F(CdpConnectionTest, NothingIsCalledAfterTheConnectionIsDestroyed) {
    // Destroyed with replies and events still coming.
    int calls = 0;
    ASSERT_TRUE(Call("Target.setDiscoverTargets", "{\"discover\":true}").result);
    // The new sink and closed handler share `calls` with the replies, so any callback after
    // destruction counts.
    connection->SetEventSink(
        [&](const std::string&, const JsonValue&, const std::string&) { ++calls; });
    connection->SetClosedHandler([&] { ++calls; });
    for (int i = 0; i < 50; ++i)
        connection->Send("Browser.getVersion", "{}", "",
                         [&](const JsonValue*, const JsonValue*) { ++calls; });
    connection->Send("Target.createTarget", "{\"url\":\"about:blank\"}", "",
                     [&](const JsonValue*, const JsonValue*) { ++calls; });
    // Sleep blocks without pumping, so the reader thread can queue the answers while none can be
    // delivered.
    Sleep(200); // the answers are in the connection's queue, not yet delivered
    // Destroying the connection with deliveries already posted; the pumping that follows must run
    // none of them.
    connection.reset();
    PumpFor(300ms);
    EXPECT_EQ(calls, 0);

    // Destroyed by its own reply: the replies after it, its closed handler, nothing runs.
    std::string problem;
    // Reopened into the same fixture member that the next reply will reset.
    connection = CdpConnection::Open(url, problem);
    ASSERT_TRUE(connection) << problem;
    int firstReplies = 0;
    int laterCalls = 0;
    connection->SetClosedHandler([&] { ++laterCalls; });
    // The reply destroys its own connection through the fixture member, while twenty more replies
    // are queued behind it.
    connection->Send("Browser.getVersion", "{}", "", [&](const JsonValue*, const JsonValue*) {
        ++firstReplies;
        connection.reset();
    });
    // `laterCalls` counts these replies and the closed handler alike; neither may run once the
    // first reply has destroyed the connection.
    for (int i = 0; i < 20; ++i)
        connection->Send("Browser.getVersion", "{}", "",
                         [&](const JsonValue*, const JsonValue*) { ++laterCalls; });
    ASSERT_TRUE(PumpUntil([&] { return firstReplies > 0; }));
    PumpFor(300ms);
    EXPECT_EQ(firstReplies, 1);
    EXPECT_EQ(laterCalls, 0);
    // The reset inside the reply left the fixture's pointer empty.
    EXPECT_FALSE(connection);
}

TEST_F(CdpConnectionTest, OpensOnlyADevToolsWebSocketOnTheLoopback) {
    // localhost is taken as 127.0.0.1, never resolved (it may be ::1).
    const std::string prefix = "ws://127.0.0.1:";
    // The fixture's address must start with this prefix; the rest is reused to build the other
    // addresses.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    const std::string portAndPath = url.substr(prefix.size());
    // The port is the text up to the first '/'.
    const std::string port = portAndPath.substr(0, portAndPath.find('/'));
    std::string problem;
    // The same address written with localhost still opens, because localhost is read as 127.0.0.1.
    auto byName = CdpConnection::Open("ws://localhost:" + portAndPath, problem);
    ASSERT_TRUE(byName) << problem;
    Answer version;
    byName->Send("Browser.getVersion", "{}", "", Recorder(version));
    ASSERT_TRUE(PumpUntil([&] { return version.answered; }));
    EXPECT_TRUE(version.result);

    struct Refusal {
        std::string url;
        std::string problemMentions;
    };
    // Each address reaches the browser's port or a closed one and must fail with a problem that
    // mentions the given text.
    const Refusal refusals[] = {
        // DevTools' HTTP side answers, but not with a WebSocket.
        {"ws://127.0.0.1:" + port + "/json/version", "did not switch to WebSocket"},
        {"ws://127.0.0.1:" + port + "/devtools/browser/no-such-browser", "did not switch"},
        // Nobody listens on port 1.
        {"ws://127.0.0.1:1/devtools/browser/x", "cannot connect to 127.0.0.1:1"},
    };
    // `problem` is cleared each time so a message left over from an earlier case cannot satisfy
    // the check.
    for (const Refusal& refusal : refusals) {
        problem.clear();
        EXPECT_FALSE(CdpConnection::Open(refusal.url, problem)) << refusal.url;
        EXPECT_NE(problem.find(refusal.problemMentions), std::string::npos)
            << refusal.url << ": " << problem;
    }
}

// Refused before any connection is tried: anything but ws:// on 127.0.0.1, and a path that
// would break the request line.
TEST(CdpConnectionAddresses, RefusesAddressesOtherThanTheLoopback) {
    // Runs without a browser: each address must be refused by Open before any connection is tried.
    struct Refusal {
        const char* url;
        const char* problemMentions;
    };
    const Refusal refusals[] = {
        {"ws://example.com:9222/devtools/browser/x", "'example.com'"},
        {"ws://192.168.1.10:9222/devtools/browser/x", "'192.168.1.10'"},
        {"ws://127.0.0.2:9222/devtools/browser/x", "'127.0.0.2'"},
        {"ws://[::1]:9222/devtools/browser/x", "'[::1]:9222'"},
        {"ws://localhost.example.com:9222/x", "'localhost.example.com'"},
        {"ws://user@127.0.0.1:9222/x", "'user@127.0.0.1'"},
        {"wss://127.0.0.1:9222/devtools/browser/x", "not a ws:// address"},
        {"http://127.0.0.1:9222/json/version", "not a ws:// address"},
        {"127.0.0.1:9222/devtools/browser/x", "not a ws:// address"},
        {"", "not a ws:// address"},
        {"ws://127.0.0.1:99999/x", "not a port number"},
        {"ws://127.0.0.1:0/x", "not a port number"},
        {"ws://127.0.0.1:/x", "not a port number"},
        {"ws://127.0.0.1:92a2/x", "not a port number"},
        {"ws://127.0.0.1:9222/a b", "no spaces, control characters"},
        {"ws://127.0.0.1:9222/x\r\nOrigin: http://evil", "no spaces, control characters"},
        {"ws://127.0.0.1:9222/x#fragment", "fragment"},
    };
    // Each refusal gives a null connection and a problem that quotes the part it refused.
    for (const Refusal& refusal : refusals) {
        std::string problem;
        EXPECT_FALSE(CdpConnection::Open(refusal.url, problem)) << refusal.url;
        EXPECT_NE(problem.find(refusal.problemMentions), std::string::npos)
            << refusal.url << ": " << problem;
    }
}

// Closes the browser: ctest runs this suite against a Chromium of its own.
TEST(CdpBrowserEnd, BrowserCloseFailsPendingRepliesThenRunsTheClosedHandlerOnce) {
    // The same skip rule as the fixture, since this test does without it.
    const std::string url = BrowserAddress();
    if (url.empty())
        GTEST_SKIP() << addressVariable << " is not set: run under chromium_session.py";
    const DWORD thisThread = GetCurrentThreadId();
    std::string problem;
    auto connection = CdpConnection::Open(url, problem);
    ASSERT_TRUE(connection) << problem;
    // A second connection to the same browser, destroyed by its own closed handler.
    auto bystander = CdpConnection::Open(url, problem);
    ASSERT_TRUE(bystander) << problem;
    int bystanderClosed = 0;
    bystander->SetClosedHandler([&] {
        ++bystanderClosed;
        bystander.reset();
    });

    std::vector<std::string> happenings;
    DWORD closedThread = 0;
    // When the closed handler runs, IsOpen must already report false.
    connection->SetClosedHandler([&] {
        happenings.push_back("closed");
        closedThread = GetCurrentThreadId();
        EXPECT_FALSE(connection->IsOpen());
    });
    // Builds a reply that labels its outcome ":result", ":error" or ":none", the last when both
    // pointers are null.
    const auto record = [&](const std::string& name) {
        return [&happenings, name](const JsonValue* result, const JsonValue* error) {
            happenings.push_back(name + (result ? ":result" : error ? ":error" : ":none"));
        };
    };

    // A page whose evaluation never ends: its reply can only come from the closing.
    Answer created;
    connection->Send("Target.createTarget", "{\"url\":\"about:blank\"}", "", Recorder(created));
    ASSERT_TRUE(PumpUntil([&] { return created.answered; }));
    ASSERT_TRUE(created.result);
    Answer attached;
    connection->Send("Target.attachToTarget",
                     "{\"targetId\":" + JsonQuote(created.Text("targetId")) + ",\"flatten\":true}",
                     "", Recorder(attached));
    ASSERT_TRUE(PumpUntil([&] { return attached.answered; }));
    ASSERT_TRUE(attached.result);
    connection->Send("Runtime.evaluate",
                     "{\"expression\":\"new Promise(() => {})\",\"awaitPromise\":true}",
                     attached.Text("sessionId"), record("never"));
    // After 200 ms nothing may have answered yet, so the later "never:none" can only come from the
    // close.
    PumpFor(200ms);
    ASSERT_TRUE(happenings.empty());

    connection->Send("Browser.close", "{}", "", record("Browser.close"));
    // Waits until the closed handler is the most recent thing to have run.
    ASSERT_TRUE(PumpUntil([&] { return !happenings.empty() && happenings.back() == "closed"; }))
        << "the closed handler did not run";
    ASSERT_TRUE(PumpUntil([&] { return bystanderClosed > 0; }));
    PumpFor(300ms);

    // Browser.close may be answered before the socket closes, or fail with it.
    ASSERT_EQ(happenings.size(), 3u);
    // Browser.close either gets its result before the socket closes or is failed with both
    // pointers null.
    EXPECT_TRUE(happenings[0] == "Browser.close:result" || happenings[0] == "Browser.close:none")
        << happenings[0];
    // Pending replies are failed before the closed handler runs.
    EXPECT_EQ(happenings[1], "never:none");
    EXPECT_EQ(happenings[2], "closed");
    EXPECT_EQ(closedThread, thisThread);
    EXPECT_FALSE(connection->IsOpen());
    EXPECT_EQ(bystanderClosed, 1);
    EXPECT_FALSE(bystander);

    // Commands after the end are failed later, never from inside Send; no second closed call.
    Answer late;
    // A command sent after the end is failed with both pointers null, later and on this thread,
    // never inside Send.
    connection->Send("Browser.getVersion", "{}", "", Recorder(late));
    EXPECT_FALSE(late.answered);
    ASSERT_TRUE(PumpUntil([&] { return late.answered; }));
    EXPECT_FALSE(late.result);
    EXPECT_FALSE(late.error);
    EXPECT_EQ(late.thread, thisThread);
    PumpFor(200ms);
    // The closed handler ran once only, even after the late command.
    EXPECT_EQ(std::count(happenings.begin(), happenings.end(), "closed"), 1);
}

} // namespace
} // namespace Tarnwick::WebView2Standin
