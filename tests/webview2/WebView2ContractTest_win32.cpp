// The window under WebView2's documented contract, as the double enforces it (README.md, the
// contract table): page calls answered after the event that brought them, never inside it;
// ExecuteScript's value rules; what a process failure ends; replies that belong to a document
// that is gone; exceptions and waits inside the runtime's callbacks; the loader kept loaded.

#include "WindowFixture.h"
#include "common/ErrorLog.h"
#include "engine/webview2/ComCallback.h"
#include "engine/webview2/NestedWait.h"
#include "engine/webview2/RuntimeLoader.h"
#include "support/ErrorIds.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace Tarnwick::Testing {
namespace {

using namespace Engine::Backend;
using Engine::Value;

using WebView2Contract = WindowFixture;

// The bridge's answers for a document holding one heading, "Tarnwick".
std::string HeadingDocument(const std::string& script) {
    if (script.find("const op = \"root\";") != std::string::npos)
        return R"({"t":"i","v":5})";
    if (script.find("const op = \"text\";") != std::string::npos)
        return R"({"t":"s","v":"Tarnwick"})";
    return R"({"t":"u"})";
}

TEST_F(WebView2Contract, APageCallWhoseAnswerReadsTheDocumentIsAnswered) {
    // The main window's start: the document asks native code to fill it, and native code reads
    // and writes the document to answer. WebView2 delivers the script's answer only once the
    // event that brought the call has returned.
    LoadMain();
    runtime.respond = AnswerAwaitedScripts(HeadingDocument);
    EXPECT_EQ(Call(*view, "tisReadHeading", "[]"),
              R"({"reply":1,"text":"{\"value\":{\"t\":\"s\",\"v\":\"Tarnwick\"}}"})");
    EXPECT_TRUE(runtime.Violations().empty());

    // The window closes once the call has been answered (a close waits for calls in progress).
    ::SendMessageW(state->frame->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(runtime.PumpUntil([&] { return !state->IsOpen(); }));
}

TEST_F(WebView2Contract, ADialogueOpensFromAPageCallAndAnswersWhenItCloses) {
    // WebView2's own example of what hangs: a window with a web view of its own made inside a
    // WebMessageReceived handler.
    LoadMain();
    runtime.respond = AnswerAwaitedScripts(HeadingDocument);
    const std::size_t before = view->Document()->received.size();
    view->PostFromDocument(
        R"({"call":2,"message":{"name":"dialog","args":[{"t":"s","v":"dialogue.html"},)"
        R"({"t":"s","v":"{\"n\":1}"}]}})");
    ASSERT_TRUE(runtime.PumpUntil([&] {
        return runtime.Views().size() == 2 && runtime.LastView()->Document() &&
               runtime.LastView()->Document()->uri == "this://app/dialogue.html";
    })) << "the dialogue's document was not loaded";
    DoubleView& dialogueView = *runtime.LastView();
    EXPECT_TRUE(dialogueView.Document()->HasScriptContaining("__tarnwickBridge"));
    WindowState& dialogue = *Access::StateOf(*state->openDialog);
    EXPECT_EQ(Call(dialogueView, "dialogParameters", "[]"),
              R"({"reply":1,"text":"{\"json\":\"{\\\"n\\\":1}\"}"})");
    EXPECT_EQ(view->Document()->received.size(), before) << "answered before the dialogue closed";

    // (The view goes with its window: no reply to the close itself is waited for.)
    dialogueView.PostFromDocument(
        R"({"call":2,"message":{"name":"close","args":[{"t":"s","v":"{\"ok\":true}"}]}})");
    ASSERT_TRUE(runtime.PumpUntil([&] { return view->Document()->received.size() > before; }));
    EXPECT_EQ(view->Document()->received.back(),
              R"({"reply":2,"text":"{\"json\":\"{\\\"ok\\\":true}\"}"})");
    EXPECT_FALSE(dialogue.IsOpen());
    EXPECT_TRUE(runtime.Violations().empty());
}

// Windows' move and sizing loops take messages until the button is released; here that loop
// runs for a press on the frame, instead of the system's, which needs a real pointer.
struct SystemLoops {
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_NCLBUTTONDOWN)
            return ::CallWindowProcW(original, window, message, wParam, lParam);
        pressed.push_back(static_cast<LRESULT>(wParam));
        ::PostMessageW(window, WM_MOUSEMOVE, 0, 0);
        ::PostMessageW(window, WM_LBUTTONUP, 0, 0);
        MSG taken{};
        while (::GetMessageW(&taken, nullptr, 0, 0) > 0 && taken.message != WM_LBUTTONUP) {
            ::TranslateMessage(&taken);
            ::DispatchMessageW(&taken);
        }
        return 0;
    }
    static inline WNDPROC original = nullptr;
    static inline std::vector<LRESULT> pressed;
};

TEST_F(WebView2Contract, TheMoveAndSizingLoopsRunAfterThePagesEvent) {
    LoadMain();
    SystemLoops::pressed.clear();
    SystemLoops::original = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        state->frame->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SystemLoops::Procedure)));
    const std::string none = R"({"reply":1,"text":"{\"value\":{\"t\":\"u\"}}"})";
    EXPECT_EQ(Call(*view, "beginMove", R"([{"t":"i","v":20},{"t":"i","v":8}])"), none);
    EXPECT_EQ(
        Call(*view, "beginResize", R"([{"t":"s","v":"se"},{"t":"i","v":480},{"t":"i","v":460}])"),
        none);
    ::SetWindowLongPtrW(state->frame->Handle(), GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(SystemLoops::original));
    EXPECT_EQ(SystemLoops::pressed, (std::vector<LRESULT>{HTCAPTION, HTBOTTOMRIGHT}));
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WebView2Contract, AScriptThatThrowsOrDoesNotParseEndsItsCall) {
    // ExecuteScript completes with S_OK and "null" then: nothing will post an answer.
    LoadMain();
    for (const auto kind : {ScriptOutcome::Kind::DoesNotParse, ScriptOutcome::Kind::Throws}) {
        runtime.respond = [kind](const DoubleDocument&, const std::string&) {
            ScriptOutcome outcome;
            outcome.kind = kind;
            return outcome;
        };
        try {
            window->Evaluate("return (;");
            ADD_FAILURE() << "no exception for kind " << static_cast<int>(kind);
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("not valid script"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_TRUE(window->IsOpen());
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WebView2Contract, AReplyForADocumentThatIsGoneNeverReachesTheNextOne) {
    // The answer comes after a link replaced the document that asked: the new document counts
    // its own calls from 1 again, and must not take the old answer for one of them.
    LoadMain();
    runtime.respond = [this](const DoubleDocument&, const std::string& script) {
        if (AwaitedScriptId(script))
            view->FollowLink("this://app/help.html");
        return ScriptOutcome{};
    };
    view->PostFromDocument(R"({"call":1,"message":{"name":"tisReadHeading","args":[]}})");
    ASSERT_TRUE(runtime.PumpUntil([&] { return view->Document()->uri == "this://app/help.html"; }));
    runtime.Settle();
    EXPECT_TRUE(view->Document()->received.empty()) << view->Document()->received.front();
    EXPECT_EQ(calls, (std::vector<std::string>{"tisReadHeading"}));
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WebView2Contract, ARenderProcessThatEndsEndsTheWaitAndTheDocumentComesBackTold) {
    LoadMain();
    CaptureReports reports;
    runtime.respond = [this](const DoubleDocument&, const std::string& script) {
        if (AwaitedScriptId(script))
            view->CrashRenderProcess();
        return ScriptOutcome{}; // a promise that never settles: its document is gone
    };
    try {
        window->Evaluate("return 1;");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("stopped"), std::string::npos) << e.what();
    }
    runtime.respond = nullptr;
    // The document is loaded again, with its bridge, and only then is the user told.
    ASSERT_TRUE(runtime.PumpUntil([&] {
        return view->Document()->uri == "this://app/main.html" &&
               view->Document()->HasScriptContaining("__tarnwickBridge");
    }));
    runtime.Settle();
    EXPECT_EQ(view->navigationsAsked.size(), 2u);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].id, ErrorId::WindowPageFailed);
    EXPECT_NE(reports.Reports()[0].message.find("shown again"), std::string::npos)
        << reports.Reports()[0].message;

    // Failing again at once, it is told but not loaded once more (no endless round).
    view->CrashRenderProcess();
    runtime.Settle();
    EXPECT_EQ(view->navigationsAsked.size(), 2u);
    EXPECT_EQ(reports.Reports().size(), 2u);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WebView2Contract, ADialoguesRenderProcessThatEndsClosesItAndAnswersItsOpener) {
    // Loaded again, a dialogue would start its work over (a snapshot dialogue takes one).
    LoadMain();
    CaptureReports reports;
    const std::size_t before = view->Document()->received.size();
    view->PostFromDocument(
        R"({"call":4,"message":{"name":"dialog","args":[{"t":"s","v":"dialogue.html"},{"t":"n"}]}})");
    ASSERT_TRUE(runtime.PumpUntil(
        [&] { return runtime.Views().size() == 2 && runtime.LastView()->Document(); }));
    runtime.LastView()->CrashRenderProcess();
    ASSERT_TRUE(runtime.PumpUntil([&] { return view->Document()->received.size() > before; }));
    EXPECT_EQ(view->Document()->received.back(), R"({"reply":4,"text":"{\"json\":null}"})");
    EXPECT_EQ(state->openDialog, nullptr);
    runtime.Settle();
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("dialogue was closed"), std::string::npos);
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST(WebView2Callbacks, AnExceptionOrAWaitStopsAtTheComBoundaryAndIsReportedAfterwards) {
    OpenUiThreadQueue();
    CaptureReports reports;
    const auto pump = [] {
        MSG message{};
        for (int i = 0; i < 20; ++i)
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&message);
    };
    using Handler = ComCallback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
    const auto throwing =
        Handler::Make(IID_ICoreWebView2ExecuteScriptCompletedHandler,
                      [](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("it failed"); });
    EXPECT_EQ(throwing->Invoke(S_OK, L"null"), E_FAIL);
    // Reporting shows a dialogue, a wait: not while the runtime's callback is on the stack.
    EXPECT_TRUE(reports.Reports().empty());
    pump();
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].id, ErrorId::WindowEventFailed);
    EXPECT_NE(reports.Reports()[0].message.find("it failed"), std::string::npos);

    // A wait for the page inside a callback would never end: refused at once.
    bool waitedThrough = false;
    const auto waiting =
        Handler::Make(IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT, LPCWSTR) {
            WaitUntil([] { return false; });
            waitedThrough = true;
            return S_OK;
        });
    EXPECT_EQ(waiting->Invoke(S_OK, L"null"), E_FAIL);
    EXPECT_FALSE(waitedThrough);
    pump();
    ASSERT_EQ(reports.Reports().size(), 2u);
    EXPECT_NE(reports.Reports()[1].message.find("inside an event"), std::string::npos)
        << reports.Reports()[1].message;
    EXPECT_FALSE(IsInsideWebView2Callback());
}

TEST(WebView2Loader, StaysLoadedForTheRestOfTheProcess) {
    // The environment and its controllers run on the loader's code up to static destruction.
    const std::wstring folder = Utf8ToWide(TARNWICK_LOADER_FOLDER "/");
    {
        std::string problem;
        const std::optional<RuntimeLoader> loader = RuntimeLoader::Load(problem, folder);
        ASSERT_TRUE(loader) << problem;
        ASSERT_NE(::GetModuleHandleW((folder + LoaderFileName).c_str()), nullptr);
    }
    EXPECT_NE(::GetModuleHandleW((folder + LoaderFileName).c_str()), nullptr);
}

// Last: the engine stays stopped for the rest of the program.
TEST_F(WebView2Contract, ABrowserProcessThatEndsIsReportedOnceAndEndsTarnwick) {
    LoadMain();
    auto [dialogue, dialogueView] = OpenDialogue();
    CaptureReports reports;
    runtime.respond = [this](const DoubleDocument&, const std::string& script) {
        if (AwaitedScriptId(script))
            view->EndBrowserProcess();
        return ScriptOutcome{};
    };
    EXPECT_THROW(window->Evaluate("return 1;"), std::runtime_error);
    runtime.Settle();
    EXPECT_TRUE(Engine::HasStopped());
    ASSERT_EQ(fatalBoxes.size(), 1u) << "both windows lost their page, one box says so";
    EXPECT_NE(fatalBoxes[0].find("has stopped unexpectedly"), std::string::npos);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].id, ErrorId::WindowEngineUnavailable);
    EXPECT_FALSE(window->IsOpen());
    EXPECT_FALSE(dialogue->IsOpen());
    EXPECT_TRUE(runtime.Violations().empty());
}

} // namespace
} // namespace Tarnwick::Testing
