// The WebView2 double itself: each rule of the contract table is enforced, so that a window
// test can only pass where the real runtime would let it.

#include "WebView2Double.h"
#include "engine/webview2/Text.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>

namespace Tarnwick::Testing {
namespace {

using Engine::Backend::CurrentPageFactory;

// A view made as a window makes one, over a plain window, with what it reports recorded.
struct MadeView {
    // A plain popup STATIC window stands in for the window a page is made over; the destructor
    // destroys it.
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    // Set only by the factory's completion, which the double queues and delivers later from the
    // loop, never inside the factory call.
    std::unique_ptr<WebPage> page;
    std::vector<std::string> messages;
    // Messages, navigation starts and completions in the order they arrived, as text, so a test
    // can compare the whole sequence at once.
    std::vector<std::string> events;

    // Asks the current page factory for a page, checks that nothing was handed over inside that
    // call, then pumps until the queued completion sets `page`.
    explicit MadeView(WebView2Double& runtime) {
        PageEvents on;
        on.webMessage = [this](const std::string& json) {
            events.push_back("message " + json);
            messages.push_back(json);
        };
        // Returning true lets every navigation go ahead, so each one asked for makes a document.
        on.navigationStarting = [this](const std::string& uri, NavigationKind, bool) {
            events.push_back("starting " + uri);
            return true;
        };
        on.navigationCompleted = [this](bool) { events.push_back("completed"); };
        EXPECT_EQ(CurrentPageFactory()(
                      parent, on,
                      [this](HRESULT, std::unique_ptr<WebPage> made) { page = std::move(made); }),
                  S_OK);
        EXPECT_FALSE(page) << "a controller made before its completion was delivered";
        runtime.PumpUntil([this] { return page != nullptr; });
    }
    // The page is released first, while the window it was made over still exists.
    ~MadeView() {
        page.reset();
        ::DestroyWindow(parent);
    }
};

// For EXPECT_NONFATAL_FAILURE, whose statement sees no local variables.
WebView2Double* current = nullptr;

// A callback queued from inside another runs only after the first one returns, so both report
// depth 1 rather than 2.
TEST(WebView2DoubleRules, CallbacksComeOneAtATimeFromTheLoopNeverInsideAnother) {
    WebView2Double runtime;
    std::vector<std::string> order;
    runtime.Deliver("first", [&] {
        order.push_back("first " + std::to_string(runtime.depth));
        runtime.Deliver("second",
                        [&] { order.push_back("second " + std::to_string(runtime.depth)); });
        order.push_back("first ends");
    });
    // Deliver only queues: the callback is still waiting for the loop.
    EXPECT_TRUE(order.empty()) << "delivered inside the call that queued it";
    runtime.Settle();
    EXPECT_EQ(order, (std::vector<std::string>{"first 1", "first ends", "second 1"}));
    EXPECT_TRUE(runtime.Violations().empty());
}

// A GetMessageW inside a delivered handler is a nested message loop. The double reports it under
// the handler's name and stops the engine.
TEST(WebView2DoubleRules, AMessageLoopInsideACallbackFailsTheTestAtOnce) {
    WebView2Double runtime;
    current = &runtime;
    EXPECT_NONFATAL_FAILURE(
        {
            current->Deliver("WebMessageReceived", [] {
                // A nested wait, as a modal dialogue or a wait for the page runs one.
                ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
                // The WM_NULL posted just before lets GetMessageW return at once instead of
                // blocking.
                MSG message{};
                ::GetMessageW(&message, nullptr, 0, 0);
            });
            current->Settle();
        },
        "a message loop ran inside the WebMessageReceived handler");
    // The engine stops, so that every wait gives up instead of hanging.
    EXPECT_TRUE(Engine::HasStopped());
}

// With a 1-second deadline and a 3000 ms pump whose condition never holds, the deadline passes
// first and is reported as a failure.
TEST(WebView2DoubleRules, AWaitPastTheDeadlineFailsTheTest) {
    WebView2Double runtime(1);
    current = &runtime;
    EXPECT_NONFATAL_FAILURE(current->PumpUntil([] { return false; }, 3000),
                            "still waiting at its deadline");
}

TEST(WebView2DoubleRules, ExecuteScriptCompletesLaterWithTheValuesJson) {
    WebView2Double runtime;
    MadeView made(runtime);
    ASSERT_TRUE(made.page);
    using Kind = ScriptOutcome::Kind;
    struct Case {
        Kind kind;
        const char* value;
        const char* json;
        bool posts;
    };
    // A value as JSON; null for a script that throws or does not parse; a promise is not
    // awaited (its own JSON is {}), and what it posts comes as a message after the completion.
    for (const Case c :
         {Case{Kind::Value, "42", "42", true}, Case{Kind::Throws, "", "null", true},
          Case{Kind::DoesNotParse, "", "null", false}, Case{Kind::Promise, "", "{}", true}}) {
        // The case is captured by value so each pass answers with its own kind. Every case offers
        // the same post, but only the DoesNotParse case expects no message.
        runtime.respond = [c](const DoubleDocument&, const std::string&) {
            ScriptOutcome outcome;
            outcome.kind = c.kind;
            outcome.valueJson = c.value;
            outcome.posts = {"{\"posted\":1}"};
            return outcome;
        };
        made.events.clear();
        // Stays empty until Settle, since the completion is queued and not run inside
        // ExecuteScript.
        std::optional<std::string> result;
        made.page->ExecuteScript(L"1", [&](HRESULT outcome, const std::string& json) {
            EXPECT_EQ(outcome, S_OK);
            made.events.push_back("result " + json);
            result = json;
        });
        EXPECT_FALSE(result) << "completed inside the call";
        runtime.Settle();
        // For Throws the expected order is "result null" then "message {"posted":1}": the
        // completion comes before anything the script posted.
        std::vector<std::string> expected{std::string("result ") + c.json};
        if (c.posts)
            expected.emplace_back("message {\"posted\":1}");
        EXPECT_EQ(made.events, expected) << static_cast<int>(c.kind);
    }
}

// The double confirms the added script late. The first navigation's document is made before that
// confirmation and lacks the script, while the second, made after it, has it.
TEST(WebView2DoubleRules, AScriptReachesOnlyDocumentsMadeAfterItsCompletion) {
    WebView2Double runtime;
    MadeView made(runtime);
    bool confirmed = false;
    made.page->AddScriptOnDocumentCreated(L"window.marked = 1;",
                                          [&](HRESULT) { confirmed = true; });
    made.page->Navigate(L"this://app/a.html");
    runtime.Settle();
    // The only view made so far, the one MadeView created.
    DoubleView& view = *runtime.LastView();
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(view.Document()->HasScriptContaining("window.marked")) << "made before";
    made.page->Navigate(L"this://app/b.html");
    runtime.Settle();
    EXPECT_TRUE(view.Document()->HasScriptContaining("window.marked"));
    EXPECT_EQ(made.events, (std::vector<std::string>{"starting this://app/a.html", "completed",
                                                     "starting this://app/b.html", "completed"}));
}

// The second post is queued after the navigation to b.html, yet it was meant for a.html, so
// b.html's document ends with nothing received.
TEST(WebView2DoubleRules, AMessageForADocumentThatWasReplacedIsDropped) {
    WebView2Double runtime;
    MadeView made(runtime);
    made.page->Navigate(L"this://app/a.html");
    runtime.Settle();
    DoubleView& view = *runtime.LastView();
    made.page->PostWebMessageAsJson(L"{\"for\":\"a\"}");
    runtime.Settle();
    made.page->Navigate(L"this://app/b.html");
    made.page->PostWebMessageAsJson(L"{\"for\":\"a, still\"}");
    runtime.Settle();
    EXPECT_EQ(view.Document()->uri, "this://app/b.html");
    EXPECT_TRUE(view.Document()->received.empty());
}

// `page` is static because the thread's lambda captures nothing. The call made from another thread
// is reported as RPC_E_WRONG_THREAD, a failure the _ON_ALL_THREADS check can catch when it is
// raised on the worker thread.
TEST(WebView2DoubleRules, AViewIsUsedFromItsOwnThreadOnly) {
    WebView2Double runtime;
    MadeView made(runtime);
    current = &runtime;
    static WebPage* page = nullptr;
    page = made.page.get();
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        std::thread([] { page->PostWebMessageAsJson(L"{}"); }).join(), "RPC_E_WRONG_THREAD");
}

} // namespace
} // namespace Tarnwick::Testing
