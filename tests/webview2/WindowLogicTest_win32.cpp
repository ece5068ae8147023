// A window's logic over the WebView2 double: what it navigates to, the bridge every document
// gets, script messages in and replies out, synchronous calls into the page (answered, failed,
// or cut short by a closed window, a replaced document or the engine's stop), closing, dialogues,
// the keyboard and the clipboard.

#include "WindowFixture.h"
#include "engine/BridgeScript.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/WindowBackground.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace Tarnwick::Testing {
namespace {

using namespace Engine::Backend;
using Engine::Value;

using WindowLogicTest = WindowFixture;

TEST_F(WindowLogicTest, EveryDocumentGetsTheBridgeEvenWhenWebView2ConfirmsItLast) {
    // The double confirms a script for new documents after everything asked later (which
    // WebView2 may do): a navigation asked at once would make a document without it.
    LoadMain();
    ASSERT_EQ(view->navigationsAsked, (std::vector<std::wstring>{L"this://app/main.html"}));
    EXPECT_EQ(window->Uri(), "this://app/main.html");
    ASSERT_TRUE(view->Document());
    ASSERT_EQ(view->Document()->scripts.size(), 1u);
    EXPECT_EQ(view->Document()->scripts[0], Engine::BridgeScriptSource(BridgePostMessageSource()));
    EXPECT_NE(view->Document()->scripts[0].find("window.chrome.webview.postMessage"),
              std::string::npos);
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WindowLogicTest, OnlyTheAppsDocumentsAreShownAndLinksGoToTheUsersPrograms) {
    LoadMain();
    std::vector<std::string> launched;
    Engine::SetUriLauncher([&](const std::string& uri) {
        launched.push_back(uri);
        return true;
    });
    enum class By { User, Script, NewWindow };
    struct Case {
        const char* target;
        NavigationKind kind;
        By by;
        bool shown;
    };
    const Case cases[] = {
        // A link a user follows to another of the app's documents.
        {"this://app/help.html", NavigationKind::NewDocument, By::User, true},
        {"this://app/main.html#about", NavigationKind::NewDocument, By::User, true},
        // Neither a reload nor a step through the history, whoever asks: the page keeps its state.
        {"this://app/help.html", NavigationKind::Reload, By::User, false},
        {"this://app/help.html", NavigationKind::Reload, By::Script, false},
        {"this://app/main.html", NavigationKind::BackOrForward, By::User, false},
        // A script of the page does not replace its document on its own.
        {"this://app/help.html", NavigationKind::NewDocument, By::Script, false},
        // Outside this://app/ nothing is shown; web and mail links go to the user's programs.
        {"https://example.org/x", NavigationKind::NewDocument, By::User, false},
        {"HTTP://example.org/", NavigationKind::NewDocument, By::Script, false},
        {"mailto:a@example.org", NavigationKind::NewDocument, By::User, false},
        {"https://example.org/new", NavigationKind::NewDocument, By::NewWindow, false},
        {"https://example.org/back", NavigationKind::BackOrForward, By::User, false},
        {"file:///C:/Windows/win.ini", NavigationKind::NewDocument, By::User, false},
        {"file:///C:/Windows/win.ini", NavigationKind::NewDocument, By::NewWindow, false},
        {"javascript:alert(1)", NavigationKind::NewDocument, By::User, false},
        {"this://apps/x", NavigationKind::NewDocument, By::User, false},
        {"about:blank", NavigationKind::NewDocument, By::User, false},
        {"ms-settings:", NavigationKind::NewDocument, By::User, false},
    };
    for (const Case& c : cases) {
        const int before = view->documentsMade;
        if (c.by == By::NewWindow)
            view->OpenWindowByScript(c.target);
        else if (c.by == By::User)
            view->FollowLink(c.target, c.kind);
        else
            view->NavigateByScript(c.target, c.kind);
        runtime.Settle();
        EXPECT_EQ(view->documentsMade > before, c.shown)
            << c.target << " kind " << static_cast<int>(c.kind) << " by " << static_cast<int>(c.by);
    }
    EXPECT_EQ(launched,
              (std::vector<std::string>{"https://example.org/x", "HTTP://example.org/",
                                        "mailto:a@example.org", "https://example.org/new"}));
    EXPECT_EQ(runtime.Views().size(), 1u) << "no second view for a new window";

    // The document native code asks for starts once, however it is reported.
    LoadMain();
    const int loaded = view->documentsMade;
    view->NavigateByScript("this://app/main.html", NavigationKind::NewDocument);
    runtime.Settle();
    EXPECT_EQ(view->documentsMade, loaded);
    Engine::SetUriLauncher(nullptr);
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WindowLogicTest, AScriptCallIsAnsweredUnderItsId) {
    LoadMain();
    struct Case {
        const char* message;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"call":3,"message":{"name":"tisEcho","args":[{"t":"s","v":"hi \"there\""}]}})",
         R"({"reply":3,"text":"{\"value\":{\"t\":\"s\",\"v\":\"hi \\\"there\\\"\"}}"})"},
        {R"({"call":4,"message":{"name":"tisEcho","args":[{"t":"i","v":-5}]}})",
         R"({"reply":4,"text":"{\"value\":{\"t\":\"i\",\"v\":-5}}"})"},
        // Unknown names and wrong argument counts reject as a missing method.
        {R"({"call":5,"message":{"name":"tisNothing","args":[]}})",
         R"({"reply":5,"text":"{\"missing\":true}"})"},
        {R"({"call":6,"message":{"name":"tisEcho","args":[]}})",
         R"({"reply":6,"text":"{\"missing\":true}"})"},
        {R"({"call":7,"message":{"name":"tisFail","args":[]}})",
         R"({"reply":7,"text":"{\"error\":\"It \\\"failed\\\".\"}"})"},
        // The engine's own services come first.
        {R"({"call":8,"message":{"name":"fileExists","args":[{"t":"s","v":"C:\\windows"}]}})",
         R"({"reply":8,"text":"{\"value\":{\"t\":\"b\",\"v\":true}}"})"},
        {R"({"call":9,"message":{"name":"fileExists","args":[{"t":"s","v":"C:\\no\\such"}]}})",
         R"({"reply":9,"text":"{\"value\":{\"t\":\"b\",\"v\":false}}"})"},
        {R"({"call":10,"message":{"name":"dialogParameters","args":[]}})",
         R"({"reply":10,"text":"{\"json\":null}"})"},
        {R"({"call":11,"message":{"args":[]}})",
         R"({"reply":11,"text":"{\"error\":\"A malformed message reached native code.\"}"})"},
    };
    for (const auto& c : cases) {
        const std::size_t before = view->Document()->received.size();
        view->PostFromDocument(c.message);
        runtime.Settle();
        ASSERT_EQ(view->Document()->received.size(), before + 1) << c.message;
        EXPECT_EQ(view->Document()->received.back(), c.reply) << c.message;
    }
    // What is no call at all is dropped without an answer.
    const std::size_t before = view->Document()->received.size();
    for (const char* noise : {"\"\"", "\"not json\"", "[1]", R"({"call":"x"})", R"({"done":99})"})
        view->PostFromDocument(noise);
    runtime.Settle();
    EXPECT_EQ(view->Document()->received.size(), before);
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WindowLogicTest, ASynchronousCallWaitsForThePagesAnswer) {
    LoadMain();
    runtime.respond = AnswerAwaitedScripts([](const std::string& script) -> std::string {
        if (script.find("return 6 * 7;") != std::string::npos)
            return R"({"t":"i","v":42})";
        if (script.find("const op = \"root\";") != std::string::npos)
            return R"({"t":"i","v":5})";
        return R"({"t":"s","v":"caf\u00e9"})";
    });
    EXPECT_EQ(window->Evaluate("return 6 * 7;"), Value::Int(42));
    EXPECT_NE(view->scriptsRun.back().find("(async () =>"), std::string::npos);

    // Element operations send their operation, handle and argument as constants.
    auto root = window->Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetText(), Utf8ToNarrow("caf\xC3\xA9"));
    const std::string& text = view->scriptsRun.back();
    EXPECT_NE(text.find("const op = \"text\";"), std::string::npos) << text;
    EXPECT_NE(text.find("const id = 5;"), std::string::npos) << text;
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WindowLogicTest, AScriptErrorReachesTheCaller) {
    LoadMain();
    runtime.respond =
        AnswerAwaitedScripts([](const std::string&) -> std::string { throw std::string("boom"); });
    try {
        window->CallFunction("tisMissing", {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

TEST_F(WindowLogicTest, ACallEndsWhenItsWindowClosesMeanwhile) {
    LoadMain();
    int closingHandlerRuns = 0;
    window->SetClosingHandler([&] { ++closingHandlerRuns; });
    runtime.respond = [this](const DoubleDocument&, const std::string&) {
        // The user closes the window while the page works on the script.
        ::PostMessageW(state->frame->Handle(), WM_CLOSE, 0, 0);
        return ScriptOutcome{};
    };
    try {
        window->Evaluate("return 1;");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(closingHandlerRuns, 1);
    EXPECT_TRUE(view->IsClosed()) << "the closed window's view lives on";
    // A closed window refuses at once.
    EXPECT_THROW(window->Evaluate("return 1;"), std::runtime_error);
    EXPECT_FALSE(window->Root());
}

TEST_F(WindowLogicTest, ACallEndsWhenItsDocumentIsReplacedMeanwhile) {
    LoadMain();
    runtime.respond = [this](const DoubleDocument&, const std::string&) {
        view->FollowLink("this://app/help.html");
        return ScriptOutcome{};
    };
    try {
        window->Evaluate("return 1;");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("document has changed"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(window->IsOpen());
}

TEST_F(WindowLogicTest, AUsersCloseGoesToTheDeepestDocumentThatAsks) {
    LoadMain();
    const auto [dialogue, dialogueView] = OpenDialogue();
    const HWND main = state->frame->Handle();
    const std::string resolved = R"({"reply":1,"text":"{\"value\":{\"t\":\"u\"}}"})";
    const std::string closeRequest = "__tarnwickBridge.closeRequested()";

    // The main document asks, its dialogue does not: the main document is asked.
    EXPECT_EQ(Call(*view, "askBeforeClose", R"([{"t":"b","v":true}])"), resolved);
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(ScriptsContaining(*view, closeRequest), 1);
    EXPECT_EQ(ScriptsContaining(*dialogueView, closeRequest), 0);

    // Both ask: the dialogue, which stands over the main window, is asked, whichever window
    // the request reached.
    Call(*dialogueView, "askBeforeClose", R"([{"t":"b","v":true}])");
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    ::SendMessageW(dialogue->frame->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(ScriptsContaining(*view, closeRequest), 1);
    EXPECT_EQ(ScriptsContaining(*dialogueView, closeRequest), 2);
    EXPECT_TRUE(state->IsOpen());
    EXPECT_TRUE(dialogue->IsOpen());

    // Neither asks any more: the request closes the window it reached, and its dialogue with it.
    Call(*view, "askBeforeClose", R"([{"t":"b","v":false}])");
    Call(*dialogueView, "askBeforeClose", R"([{"t":"i","v":0}])");
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(runtime.PumpUntil([&] { return !state->IsOpen(); }));
    EXPECT_FALSE(dialogue->IsOpen());
    EXPECT_EQ(
        ScriptsContaining(*view, closeRequest) + ScriptsContaining(*dialogueView, closeRequest), 3);
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WindowLogicTest, ADialogueDecidesWhetherItsOpenerWaits) {
    LoadMain();
    const auto [dialogue, dialogueView] = OpenDialogue();
    const HWND main = state->frame->Handle();
    EXPECT_FALSE(::IsWindowEnabled(main));
    Call(*dialogueView, "setModal", R"([{"t":"b","v":false}])");
    EXPECT_TRUE(::IsWindowEnabled(main));
    Call(*dialogueView, "setModal", R"([{"t":"b","v":true}])");
    EXPECT_FALSE(::IsWindowEnabled(main));
    // The main window has no opener to free: its document's call changes nothing.
    Call(*view, "setModal", R"([{"t":"b","v":false}])");
    EXPECT_FALSE(::IsWindowEnabled(main));
    dialogue->frame->Close();
    EXPECT_TRUE(::IsWindowEnabled(main));
}

TEST_F(WindowLogicTest, CopiedTextIsOnTheClipboardForEveryProgram) {
    LoadMain();
    // What another program pastes: the clipboard's UTF-16 text.
    const auto pasted = []() -> std::wstring {
        if (!::OpenClipboard(nullptr))
            return L"(clipboard busy)";
        std::wstring text = L"(no text)";
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT))
            if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
                text = chars;
                ::GlobalUnlock(data);
            }
        ::CloseClipboard();
        return text;
    };
    const std::string copied = R"({"reply":1,"text":"{\"value\":{\"t\":\"b\",\"v\":true}}"})";
    struct Case {
        const char* argument;
        std::wstring expected;
    };
    const Case cases[] = {
        {R"j("Web server 01 (2026-12-17 02:30)")j", L"Web server 01 (2026-12-17 02:30)"},
        {R"("two\r\nlines \"quoted\"\ttab")", L"two\r\nlines \"quoted\"\ttab"},
        {R"("")", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(*view, "copyText", std::string(R"([{"t":"s","v":)") + c.argument + "}]"),
                  copied)
            << c.argument;
        EXPECT_EQ(pasted(), c.expected) << c.argument;
    }
    // Beyond ASCII, as far as the program's narrow encoding holds the text.
    if (::GetACP() == 1252 || ::GetACP() == CP_UTF8) {
        Call(*view, "copyText", R"([{"t":"s","v":"caf\u00e9 \u00c5"}])");
        EXPECT_EQ(pasted(), L"caf\u00e9 \u00c5");
    }
}

TEST_F(WindowLogicTest, ADialoguesDocumentDrawsASquareFrame) {
    LoadMain();
    const auto [dialogue, dialogueView] = OpenDialogue();
    EXPECT_TRUE(dialogueView->Document()->HasScriptContaining("dataset.windowFrame = 'square'"));
    EXPECT_FALSE(view->Document()->HasScriptContaining("dataset.windowFrame = 'square'"));
}

TEST_F(WindowLogicTest, TheKeyboardComesRoundInsideTheWindow) {
    LoadMain();
    // The view hands the focus out past its last control, or (Shift+Tab) its first.
    const int focusBefore = view->focusTaken;
    view->LeaveFocus(false);
    view->LeaveFocus(true);
    runtime.Settle();
    EXPECT_EQ(view->focusTaken, focusBefore + 2);
    EXPECT_EQ(ScriptsContaining(*view, "__tarnwickBridge.focusEdge(false)"), 1);
    EXPECT_EQ(ScriptsContaining(*view, "__tarnwickBridge.focusEdge(true)"), 1);

    // A closed dialogue gives the keyboard back to its opener's document.
    const auto [dialogue, dialogueView] = OpenDialogue();
    // (The opener hidden: no activation of it gives the focus on its own meanwhile.)
    state->frame->SetVisible(false);
    const int before = view->focusTaken;
    dialogue->frame->Close();
    EXPECT_EQ(view->focusTaken, before + 1);
    EXPECT_EQ(state->openDialog, nullptr);
    EXPECT_TRUE(runtime.Violations().empty());
}

TEST_F(WindowLogicTest, TheViewFollowsItsWindow) {
    LoadMain();
    const HWND frame = state->frame->Handle();
    // Its background is the documents' until they draw, in the desktop's look.
    ASSERT_TRUE(view->background);
    EXPECT_EQ(*view->background, WindowBackground());

    // Moved: what the view places on the screen itself moves along.
    const int moves = view->parentMoves;
    ::SetWindowPos(frame, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(view->parentMoves, moves);

    // Resized: the view fills the client area, which is the whole window.
    ::SetWindowPos(frame, nullptr, 0, 0, 700, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_FALSE(view->boundsSet.empty());
    RECT outer{};
    ::GetWindowRect(frame, &outer);
    const RECT last = view->boundsSet.back();
    EXPECT_EQ(last.right - last.left, outer.right - outer.left);
    EXPECT_EQ(last.bottom - last.top, outer.bottom - outer.top);

    // Minimized, it keeps its size (an empty view would be drawn again, blank, on the way back).
    state->frame->Show();
    const std::size_t sized = view->boundsSet.size();
    state->frame->Minimize();
    for (std::size_t i = sized; i < view->boundsSet.size(); ++i)
        EXPECT_GT(view->boundsSet[i].right - view->boundsSet[i].left, 0) << "bounds set empty";
}

// Last: the engine stays stopped for the rest of the program.
TEST_F(WindowLogicTest, ACallEndsWhenTheEngineStopsMeanwhile) {
    LoadMain();
    runtime.respond = [](const DoubleDocument&, const std::string&) {
        Engine::Quit();
        return ScriptOutcome{};
    };
    EXPECT_THROW(window->Evaluate("return 1;"), std::runtime_error);
    // Nothing waits any more once the engine has stopped.
    const std::size_t run = view->scriptsRun.size();
    EXPECT_THROW(window->Evaluate("return 2;"), std::runtime_error);
    EXPECT_EQ(view->scriptsRun.size(), run);
}

} // namespace
} // namespace Tarnwick::Testing
