// A window's logic over a test double of its web page: what it navigates to, the bridge it
// injects, script messages in and replies out, and synchronous calls into the page (answered,
// failed, or cut short by a closed window, a replaced document or the engine's stop).

#include "engine/BridgeScript.h"
#include "engine/Engine.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/UiThreadQueue.h"
#include "engine/webview2/WindowState.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace Tarnwick::Testing {
namespace {

using namespace Engine::Backend;
using Engine::Value;

// The page's side: records what the window asks of it; `onScript` answers scripts as the page
// would, later (from the UI thread's queue, as WebView2's events come).
class FakePage : public WebPage {
public:
    struct Record {
        std::vector<std::wstring> injected;
        std::vector<std::wstring> navigations;
        std::vector<std::string> scripts;
        std::vector<std::string> posted;
        int focusTaken = 0;
        std::function<void(const std::string& script, std::int64_t doneId,
                           const std::function<void(HRESULT)>& failed)>
            onScript;
    };
    explicit FakePage(std::shared_ptr<Record> shared) : record(std::move(shared)) {}

    void AddScriptOnDocumentCreated(const std::wstring& script) override {
        record->injected.push_back(script);
    }
    void Navigate(const std::wstring& uri) override { record->navigations.push_back(uri); }
    void ExecuteScript(const std::wstring& script, std::function<void(HRESULT)> failed) override {
        const std::string text = WideToUtf8(script);
        record->scripts.push_back(text);
        // The id the wrapper posts its result under ("done: <id>"); 0 for scripts not awaited.
        const std::size_t at = text.find("{done: ");
        const std::int64_t id = at == std::string::npos ? 0 : std::stoll(text.substr(at + 7));
        if (record->onScript)
            PostToUiThread(
                [record = record, text, id, failed] { record->onScript(text, id, failed); });
    }
    void PostWebMessageAsJson(const std::wstring& json) override {
        record->posted.push_back(WideToUtf8(json));
    }
    void TakeFocus() override { ++record->focusTaken; }

private:
    std::shared_ptr<Record> record;
};

class WindowLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenUiThreadQueue();
        auto handler = std::make_shared<Engine::ScriptCallHandler>(
            [this](const std::string& name,
                   const std::vector<Value>& args) -> std::optional<Value> {
                calls.push_back(name);
                if (name == "tisEcho" && args.size() == 1)
                    return args[0];
                if (name == "tisFail")
                    throw std::runtime_error("It \"failed\".");
                return std::nullopt;
            });
        state = WindowState::CreateFrame(handler, std::nullopt, 490, 470);
        ASSERT_TRUE(state->frame && state->frame->IsOpen());
        state->AttachPage(std::make_unique<FakePage>(page));
        window = &Access::RegisterWindow(state);
    }

    // The page answers each awaited script with `value` (a {t, v} JSON text).
    void AnswerWith(const std::string& value) {
        page->onScript = [this, value](const std::string&, std::int64_t id,
                                       const std::function<void(HRESULT)>&) {
            state->OnWebMessage("{\"done\":" + std::to_string(id) + ",\"value\":" + value + "}");
        };
    }

    // A dialogue over the main window, shown, with a page of its own.
    std::shared_ptr<WindowState> OpenDialogue(std::shared_ptr<FakePage::Record> dialoguePage) {
        WindowState::DialogSetup setup{state, std::nullopt, nullptr};
        auto dialogue = WindowState::CreateFrame(state->handler, std::move(setup), 360, 360);
        dialogue->AttachPage(std::make_unique<FakePage>(std::move(dialoguePage)));
        state->openDialog = &Access::RegisterWindow(dialogue);
        state->frame->Show();
        dialogue->frame->Show();
        return dialogue;
    }

    // Sends one view.<name>(args) call of `target`'s document; the reply JSON it got.
    static std::string Call(WindowState& target, const FakePage::Record& targetPage,
                            const std::string& name, const std::string& argsJson) {
        const std::size_t before = targetPage.posted.size();
        target.OnWebMessage(R"({"call":1,"message":{"name":")" + name + R"(","args":)" + argsJson +
                            "}}");
        return targetPage.posted.size() == before + 1 ? targetPage.posted.back() : "no reply";
    }

    static int CloseRequestsIn(const FakePage::Record& record) {
        int count = 0;
        for (const std::string& script : record.scripts)
            count += script.find("__tarnwickBridge.closeRequested()") != std::string::npos;
        return count;
    }

    std::shared_ptr<FakePage::Record> page = std::make_shared<FakePage::Record>();
    std::shared_ptr<WindowState> state;
    Engine::Window* window = nullptr;
    std::vector<std::string> calls;
};

TEST_F(WindowLogicTest, EveryDocumentGetsTheBridgeAndTheMainDocumentIsLoaded) {
    ASSERT_EQ(page->injected.size(), 1u);
    EXPECT_EQ(page->injected[0], Utf8ToWide(Engine::BridgeScriptSource(BridgePostMessageSource())));
    EXPECT_NE(page->injected[0].find(L"window.chrome.webview.postMessage"), std::wstring::npos);

    window->Load("this://app/main.html");
    ASSERT_EQ(page->navigations.size(), 1u);
    EXPECT_EQ(page->navigations[0], L"this://app/main.html");
    EXPECT_EQ(window->Uri(), "this://app/main.html");
}

TEST_F(WindowLogicTest, OnlyTheAppsDocumentsAreShownAndLinksGoToTheUsersPrograms) {
    std::vector<std::string> launched;
    Engine::SetUriLauncher([&](const std::string& uri) {
        launched.push_back(uri);
        return true;
    });
    using Kind = WindowState::NavigationKind;
    struct Case {
        const char* target;
        Kind kind;
        bool byUser;
        bool allowed;
    };
    const Case cases[] = {
        // A link a user follows to another of the app's documents.
        {"this://app/help.html", Kind::NewDocument, true, true},
        {"this://app/main.html#about", Kind::NewDocument, true, true},
        // Neither a reload nor a step through the history, whoever asks: the page keeps its state.
        {"this://app/help.html", Kind::Reload, true, false},
        {"this://app/help.html", Kind::Reload, false, false},
        {"this://app/main.html", Kind::BackOrForward, true, false},
        // A script of the page does not replace its document on its own.
        {"this://app/help.html", Kind::NewDocument, false, false},
        // Outside this://app/ nothing is shown; web and mail links go to the user's programs.
        {"https://example.org/x", Kind::NewDocument, true, false},
        {"HTTP://example.org/", Kind::NewDocument, false, false},
        {"mailto:a@example.org", Kind::NewDocument, true, false},
        {"https://example.org/back", Kind::BackOrForward, true, false},
        {"file:///C:/Windows/win.ini", Kind::NewDocument, true, false},
        {"javascript:alert(1)", Kind::NewDocument, true, false},
        {"this://apps/x", Kind::NewDocument, true, false},
        {"about:blank", Kind::NewDocument, true, false},
        {"ms-settings:", Kind::NewDocument, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state->OnNavigationStarting(c.target, c.kind, c.byUser), c.allowed)
            << c.target << " kind " << static_cast<int>(c.kind) << " by user " << c.byUser;
    EXPECT_EQ(launched, (std::vector<std::string>{"https://example.org/x", "HTTP://example.org/",
                                                  "mailto:a@example.org"}));

    // The document native code asks for starts once, however it is reported.
    window->Load("this://app/main.html");
    EXPECT_TRUE(state->OnNavigationStarting("this://app/main.html", Kind::NewDocument, false));
    EXPECT_FALSE(state->OnNavigationStarting("this://app/main.html", Kind::NewDocument, false));
    Engine::SetUriLauncher(nullptr);
}

TEST_F(WindowLogicTest, AScriptCallIsAnsweredUnderItsId) {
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
        page->posted.clear();
        state->OnWebMessage(c.message);
        ASSERT_EQ(page->posted.size(), 1u) << c.message;
        EXPECT_EQ(page->posted[0], c.reply) << c.message;
    }
    // What is no call at all is dropped without an answer.
    page->posted.clear();
    for (const char* noise : {"", "not json", "[1]", R"({"call":"x"})", R"({"done":99})"})
        state->OnWebMessage(noise);
    EXPECT_TRUE(page->posted.empty());
}

TEST_F(WindowLogicTest, ASynchronousCallWaitsForThePagesAnswer) {
    AnswerWith(R"({"t":"i","v":42})");
    EXPECT_EQ(window->Evaluate("return 6 * 7;"), Value::Int(42));
    ASSERT_EQ(page->scripts.size(), 1u);
    EXPECT_NE(page->scripts[0].find("return 6 * 7;"), std::string::npos);
    EXPECT_NE(page->scripts[0].find("(async () =>"), std::string::npos);

    // Element operations send their operation, handle and argument as constants.
    AnswerWith(R"({"t":"i","v":5})");
    auto root = window->Root();
    ASSERT_TRUE(root);
    AnswerWith(R"({"t":"s","v":"caf\u00e9"})");
    EXPECT_EQ(root->GetText(), Utf8ToNarrow("caf\xC3\xA9"));
    const std::string& text = page->scripts.back();
    EXPECT_NE(text.find("const op = \"text\";"), std::string::npos) << text;
    EXPECT_NE(text.find("const id = 5;"), std::string::npos) << text;
}

TEST_F(WindowLogicTest, AScriptErrorReachesTheCaller) {
    page->onScript = [this](const std::string&, std::int64_t id,
                            const std::function<void(HRESULT)>&) {
        state->OnWebMessage("{\"done\":" + std::to_string(id) + ",\"error\":\"boom\"}");
    };
    try {
        window->CallFunction("tisMissing", {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

TEST_F(WindowLogicTest, ACallEndsWhenTheScriptCannotRun) {
    page->onScript = [](const std::string&, std::int64_t,
                        const std::function<void(HRESULT)>& failed) { failed(E_FAIL); };
    EXPECT_THROW(window->Evaluate("return 1;"), std::runtime_error);
}

TEST_F(WindowLogicTest, ACallEndsWhenItsWindowClosesMeanwhile) {
    int closingHandlerRuns = 0;
    window->SetClosingHandler([&] { ++closingHandlerRuns; });
    page->onScript = [this](const std::string&, std::int64_t, const std::function<void(HRESULT)>&) {
        window->Close();
    };
    try {
        window->Evaluate("return 1;");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("closed"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(closingHandlerRuns, 1);
    // A closed window refuses at once.
    EXPECT_THROW(window->Evaluate("return 1;"), std::runtime_error);
    EXPECT_FALSE(window->Root());
}

TEST_F(WindowLogicTest, ACallEndsWhenItsDocumentIsReplacedMeanwhile) {
    page->onScript = [this](const std::string&, std::int64_t, const std::function<void(HRESULT)>&) {
        state->OnNavigationStarting("this://app/help.html",
                                    WindowState::NavigationKind::NewDocument, true);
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

TEST_F(WindowLogicTest, ACallEndsWhenTheEngineStopsMeanwhile) {
    page->onScript = [](const std::string&, std::int64_t, const std::function<void(HRESULT)>&) {
        Engine::Quit();
    };
    EXPECT_THROW(window->Evaluate("return 1;"), std::runtime_error);
    // Nothing waits any more once the engine has stopped.
    EXPECT_THROW(window->Evaluate("return 2;"), std::runtime_error);
    EXPECT_EQ(page->scripts.size(), 1u);
}

TEST_F(WindowLogicTest, AUsersCloseGoesToTheDeepestDocumentThatAsks) {
    const auto dialoguePage = std::make_shared<FakePage::Record>();
    const auto dialogue = OpenDialogue(dialoguePage);
    const HWND main = state->frame->Handle();
    const std::string resolved = R"({"reply":1,"text":"{\"value\":{\"t\":\"u\"}}"})";

    // The main document asks, its dialogue does not: the main document is asked.
    EXPECT_EQ(Call(*state, *page, "askBeforeClose", R"([{"t":"b","v":true}])"), resolved);
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(CloseRequestsIn(*page), 1);
    EXPECT_EQ(CloseRequestsIn(*dialoguePage), 0);

    // Both ask: the dialogue, which stands over the main window, is asked, whichever window
    // the request reached.
    Call(*dialogue, *dialoguePage, "askBeforeClose", R"([{"t":"b","v":true}])");
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    ::SendMessageW(dialogue->frame->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(CloseRequestsIn(*page), 1);
    EXPECT_EQ(CloseRequestsIn(*dialoguePage), 2);
    EXPECT_TRUE(state->IsOpen());
    EXPECT_TRUE(dialogue->IsOpen());

    // Neither asks any more: the request closes the window it reached, and its dialogue with it.
    Call(*state, *page, "askBeforeClose", R"([{"t":"b","v":false}])");
    Call(*dialogue, *dialoguePage, "askBeforeClose", R"([{"t":"i","v":0}])");
    ::SendMessageW(main, WM_CLOSE, 0, 0);
    for (int i = 0; i < 200 && state->IsOpen(); ++i) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        ::Sleep(10);
    }
    EXPECT_FALSE(state->IsOpen());
    EXPECT_FALSE(dialogue->IsOpen());
    EXPECT_EQ(CloseRequestsIn(*page) + CloseRequestsIn(*dialoguePage), 3);
}

TEST_F(WindowLogicTest, ADialogueDecidesWhetherItsOpenerWaits) {
    const auto dialoguePage = std::make_shared<FakePage::Record>();
    const auto dialogue = OpenDialogue(dialoguePage);
    const HWND main = state->frame->Handle();
    EXPECT_FALSE(::IsWindowEnabled(main));
    Call(*dialogue, *dialoguePage, "setModal", R"([{"t":"b","v":false}])");
    EXPECT_TRUE(::IsWindowEnabled(main));
    Call(*dialogue, *dialoguePage, "setModal", R"([{"t":"b","v":true}])");
    EXPECT_FALSE(::IsWindowEnabled(main));
    // The main window has no opener to free: its document's call changes nothing.
    Call(*state, *page, "setModal", R"([{"t":"b","v":false}])");
    EXPECT_FALSE(::IsWindowEnabled(main));
    dialogue->frame->Close();
    EXPECT_TRUE(::IsWindowEnabled(main));
}

TEST_F(WindowLogicTest, CopiedTextIsOnTheClipboardForEveryProgram) {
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
        EXPECT_EQ(
            Call(*state, *page, "copyText", std::string(R"([{"t":"s","v":)") + c.argument + "}]"),
            copied)
            << c.argument;
        EXPECT_EQ(pasted(), c.expected) << c.argument;
    }
    // Beyond ASCII, as far as the program's narrow encoding holds the text.
    if (::GetACP() == 1252 || ::GetACP() == CP_UTF8) {
        Call(*state, *page, "copyText", R"([{"t":"s","v":"caf\u00e9 \u00c5"}])");
        EXPECT_EQ(pasted(), L"caf\u00e9 \u00c5");
    }
}

TEST_F(WindowLogicTest, ADialoguesDocumentDrawsASquareFrame) {
    const auto dialoguePage = std::make_shared<FakePage::Record>();
    OpenDialogue(dialoguePage);
    const auto squares = [](const FakePage::Record& record) {
        int count = 0;
        for (const std::wstring& script : record.injected)
            count += script.find(L"dataset.windowFrame = 'square'") != std::wstring::npos;
        return count;
    };
    EXPECT_EQ(squares(*dialoguePage), 1);
    EXPECT_EQ(squares(*page), 0);
}

TEST_F(WindowLogicTest, TheKeyboardComesRoundInsideTheWindow) {
    // The view hands the focus out past its last control, or (Shift+Tab) its first.
    state->OnFocusLeavingPage(false);
    state->OnFocusLeavingPage(true);
    EXPECT_EQ(page->focusTaken, 2);
    ASSERT_EQ(page->scripts.size(), 2u);
    EXPECT_NE(page->scripts[0].find("__tarnwickBridge.focusEdge(false)"), std::string::npos);
    EXPECT_NE(page->scripts[1].find("__tarnwickBridge.focusEdge(true)"), std::string::npos);

    // A closed dialogue gives the keyboard back to its opener's document.
    const auto dialoguePage = std::make_shared<FakePage::Record>();
    const auto dialogue = OpenDialogue(dialoguePage);
    // (The opener hidden: no activation of it gives the focus on its own meanwhile.)
    state->frame->SetVisible(false);
    const int before = page->focusTaken;
    dialogue->frame->Close();
    EXPECT_EQ(page->focusTaken, before + 1);
    EXPECT_EQ(state->openDialog, nullptr);
}

} // namespace
} // namespace Tarnwick::Testing
