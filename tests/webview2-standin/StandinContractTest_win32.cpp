// WebView2's documented contract, checked against the stand-in itself over a real Chromium: each
// test is a rule of the table in README.md. A later change of Chromium's protocol shows here as a
// stand-in failure, not as a failure of Tarnwick's window.

#include "ContractHarness.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace Tarnwick::WebView2Standin::Testing {
namespace {

// A page's events as the app would see them.
struct Recorded {
    // One NavigationStarting as it arrived. A cancelled navigation is recorded too, after
    // put_Cancel.
    struct Navigation {
        std::string uri;
        bool userInitiated = false;
        // Kept as NEW_DOCUMENT when the event args do not answer
        // ICoreWebView2NavigationStartingEventArgs3.
        COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    };
    std::vector<Navigation> started;
    // One entry per NavigationCompleted: whether it succeeded, and its web error status.
    std::vector<std::pair<bool, COREWEBVIEW2_WEB_ERROR_STATUS>> completed;
    // The message's JSON text followed by " string" or " other", depending on whether
    // TryGetWebMessageAsString succeeded.
    std::vector<std::string> messages;
    std::vector<std::string> newWindows;
    std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focusRequests;
    std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
    std::vector<std::string> titles;
    // Counts WindowCloseRequested events, which carry no data.
    int closeRequests = 0;
    // Navigations whose URI contains this are cancelled.
    std::string cancel;
};

// Registers recording handlers for seven view events and for the controller's MoveFocusRequested.
// Each handler appends to seen, which is captured by reference and so must outlive any event the
// page can still raise. The single token is overwritten by each registration and then dropped, so
// no handler is removed here.
void Listen(Page& page, Recorded& seen) {
    EventRegistrationToken token{};
    ICoreWebView2* view = page.view.Get();
    view->add_NavigationStarting(
        Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationStartingEventArgs*>::
            Make(IID_ICoreWebView2NavigationStartingEventHandler,
                 [&seen](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                     Recorded::Navigation navigation;
                     LPWSTR uri = nullptr;
                     BOOL byUser = FALSE;
                     // The URI string is the caller's to free, hence the CoTaskMemFree once it has
                     // been narrowed.
                     args->get_Uri(&uri);
                     args->get_IsUserInitiated(&byUser);
                     navigation.uri = Narrow(uri);
                     ::CoTaskMemFree(uri);
                     navigation.userInitiated = byUser != FALSE;
                     // If the args do not offer the third interface, described stays empty and the
                     // kind keeps its default.
                     ComPtr<ICoreWebView2NavigationStartingEventArgs3> described;
                     args->QueryInterface(IID_ICoreWebView2NavigationStartingEventArgs3,
                                          reinterpret_cast<void**>(described.Put()));
                     if (described)
                         described->get_NavigationKind(&navigation.kind);
                     if (!seen.cancel.empty() &&
                         navigation.uri.find(seen.cancel) != std::string::npos)
                         args->put_Cancel(TRUE);
                     seen.started.push_back(navigation);
                     return S_OK;
                 })
                .Get(),
        &token);
    view->add_NavigationCompleted(
        Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                ICoreWebView2NavigationCompletedEventArgs*>::
            Make(IID_ICoreWebView2NavigationCompletedEventHandler,
                 [&seen](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                     // These defaults remain if a getter fails, so a broken args object records a
                     // failure rather than garbage.
                     BOOL success = FALSE;
                     auto status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                     args->get_IsSuccess(&success);
                     args->get_WebErrorStatus(&status);
                     seen.completed.emplace_back(success != FALSE, status);
                     return S_OK;
                 })
                .Get(),
        &token);
    view->add_WebMessageReceived(
        Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>::
            Make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                 [&seen](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                     LPWSTR json = nullptr, text = nullptr;
                     args->get_WebMessageAsJson(&json);
                     // Only a string message succeeds here. For postMessage({a: [1]}) this fails,
                     // and the record becomes {"a":[1]} other; for postMessage('s') it becomes "s"
                     // string.
                     const HRESULT asString = args->TryGetWebMessageAsString(&text);
                     seen.messages.push_back(Narrow(json) +
                                             (SUCCEEDED(asString) ? " string" : " other"));
                     ::CoTaskMemFree(json);
                     ::CoTaskMemFree(text);
                     return S_OK;
                 })
                .Get(),
        &token);
    view->add_NewWindowRequested(
        Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                ICoreWebView2NewWindowRequestedEventArgs*>::
            Make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                 [&seen](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                     LPWSTR uri = nullptr;
                     args->get_Uri(&uri);
                     seen.newWindows.push_back(Narrow(uri));
                     ::CoTaskMemFree(uri);
                     // Marks the request handled. Under WebView2's contract this means the app
                     // took the window, and the runtime opens none of its own.
                     args->put_Handled(TRUE);
                     return S_OK;
                 })
                .Get(),
        &token);
    view->add_WindowCloseRequested(
        Handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>::Make(
            IID_ICoreWebView2WindowCloseRequestedEventHandler,
            [&seen](ICoreWebView2*, IUnknown*) {
                ++seen.closeRequests;
                return S_OK;
            })
            .Get(),
        &token);
    view->add_DocumentTitleChanged(
        Handler<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>::Make(
            IID_ICoreWebView2DocumentTitleChangedEventHandler,
            [&seen](ICoreWebView2* sender, IUnknown*) {
                LPWSTR title = nullptr;
                // The event args are a bare IUnknown, so the title is read back from the sender.
                sender->get_DocumentTitle(&title);
                seen.titles.push_back(Narrow(title));
                ::CoTaskMemFree(title);
                return S_OK;
            })
            .Get(),
        &token);
    view->add_ProcessFailed(
        Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                ICoreWebView2ProcessFailedEventArgs*>::
            Make(IID_ICoreWebView2ProcessFailedEventHandler,
                 [&seen](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                     // This default remains if the getter fails.
                     auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
                     args->get_ProcessFailedKind(&kind);
                     seen.failures.push_back(kind);
                     return S_OK;
                 })
                .Get(),
        &token);
    page.controller->add_MoveFocusRequested(
        Handler<ICoreWebView2MoveFocusRequestedEventHandler, ICoreWebView2Controller*,
                ICoreWebView2MoveFocusRequestedEventArgs*>::
            Make(IID_ICoreWebView2MoveFocusRequestedEventHandler,
                 [&seen](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs* args) {
                     auto reason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
                     args->get_Reason(&reason);
                     // Claims the focus move for the app. The Tab test then checks that the focus
                     // has left the document.
                     args->put_Handled(TRUE);
                     seen.focusRequests.push_back(reason);
                     return S_OK;
                 })
                .Get(),
        &token);
}

// Its title is "Form", its script is loaded from /form.js, and its focusable elements run first,
// middle, last and then the away link. The Tab tests rely on that order.
const std::string Form = R"(<!doctype html><title>Form</title>
<script src="/form.js"></script>
<button id=first>one</button><input id=middle><button id=last>three</button>
<a id=away href="https://example.invalid/" target="_blank">away</a>)";
// Collects the data of every message the app posts, so tests can read it back through
// window.received.
const std::string FormScript = R"(window.received = [];
window.chrome.webview.addEventListener('message', (event) => window.received.push(event.data));)";

// Serves the form under any name, its script, and nothing else.
std::string Documents(const std::string& path) {
    // Any other path gets an empty string, and so does /missing.html. The test that navigates
    // there expects NavigateAndWait to fail.
    if (path == "/form.js")
        return FormScript;
    if (path.ends_with(".html") && path != "/missing.html")
        return Form;
    return "";
}

class StandinContract : public ::testing::Test {
protected:
    // Without the browser's address every fixture test is skipped, not failed.
    void SetUp() override {
        if (BrowserAddress().empty())
            GTEST_SKIP() << "TARNWICK_WEBVIEW2_STANDIN_CDP is not set: run this program under "
                            "chromium_session.py (ctest does)";
        // Reset before each test, so that TearDown reports only the breaches of this test.
        DeliveryBroken() = false;
        page = MakePage();
        ASSERT_TRUE(page.view) << "no controller was made";
        // Documents must be served, and the listeners added, before OpenForm, so that the first
        // navigation is both served and recorded. This is why started holds exactly one entry
        // after it.
        ServeDocuments(page.view.Get(), Documents);
        Listen(page, seen);
    }
    // The controller is closed before its host window is destroyed, and each is touched only if it
    // was made.
    void TearDown() override {
        EXPECT_FALSE(DeliveryBroken())
            << "a handler was called inside another or off the UI thread";
        if (page.controller)
            page.controller->Close();
        if (page.window)
            ::DestroyWindow(page.window);
    }
    // Opens this test's own document, named after the test so that its target can be found.
    void OpenForm() {
        // The name is unique per test, for example
        // "ExecuteScriptCompletesWithTheJsonOfTheValueAndNullWhenItHasNone.html".
        // Devtools.AttachTo(name) uses it to pick this page's target out of the browser's list.
        name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".html";
        ASSERT_TRUE(NavigateAndWait(page.view.Get(), Wide("this://app/" + name)));
    }

    Page page;
    Recorded seen;
    std::string name;
};

// Checks the exported entry points without the fixture, so the test also runs when no browser
// address is set.
TEST(StandinEntryPoints, WithoutABrowserTheLoaderAnswersAsAMachineWithoutTheRuntime) {
    const Loader& loader = LoadStandin();
    ASSERT_TRUE(loader.create && loader.version);
    LPWSTR version = nullptr;
    const HRESULT found = loader.version(nullptr, &version);
    // With no browser address, the version query must fail the way it does on a machine without
    // the runtime, with ERROR_FILE_NOT_FOUND.
    if (BrowserAddress().empty()) {
        EXPECT_EQ(found, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        return;
    }
    ASSERT_EQ(found, S_OK);
    // Chromium's version has the runtime's form: four numbers.
    const std::string text = Narrow(version);
    ::CoTaskMemFree(version);
    // A four-part version such as a.b.c.d has exactly three dots.
    EXPECT_EQ(std::count(text.begin(), text.end(), '.'), 3) << text;
}

TEST_F(StandinContract, CompletionsComeLaterFromTheLoopNeverInsideTheCall) {
    // SharedEnvironment, MakePage and Evaluate each fail when a completion runs inside its call.
    OpenForm();
    // Evaluate returns the result's JSON text, so the number 2 comes back as "2".
    EXPECT_EQ(Evaluate(page.view.Get(), L"1 + 1"), "2");
}

TEST_F(StandinContract, TheAppsSchemeIsServedByItsHandlerAndNavigationsReportIt) {
    OpenForm();
    ASSERT_EQ(seen.started.size(), 1u);
    EXPECT_EQ(seen.started[0].uri, "this://app/" + name);
    EXPECT_FALSE(seen.started[0].userInitiated) << "Navigate is no user's doing";
    EXPECT_EQ(seen.started[0].kind, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
    ASSERT_EQ(seen.completed.size(), 1u);
    EXPECT_TRUE(seen.completed[0].first);
    // The script came through the same handler.
    EXPECT_EQ(Evaluate(page.view.Get(), L"Array.isArray(window.received)"), "true");
    // The title change may arrive after the navigation has completed, so it is pumped for up to
    // five seconds.
    PumpUntil([&] { return !seen.titles.empty() && seen.titles.back() == "Form"; }, 5s);
    ASSERT_FALSE(seen.titles.empty());
    EXPECT_EQ(seen.titles.back(), "Form") << ::testing::PrintToString(seen.titles);
    LPWSTR source = nullptr;
    page.view->get_Source(&source);
    EXPECT_EQ(Narrow(source), "this://app/" + name);
    ::CoTaskMemFree(source);

    // A document nobody serves fails.
    EXPECT_FALSE(NavigateAndWait(page.view.Get(), L"this://app/missing.html"));
}

// Sets a marker in the form, then cancels a second navigation and checks that the marker survives.
TEST_F(StandinContract, ACancelledNavigationKeepsTheDocumentAndCompletesUnsuccessfully) {
    OpenForm();
    ASSERT_EQ(Evaluate(page.view.Get(), L"window.marker = 7"), "7");
    seen.cancel = "other";
    EXPECT_FALSE(NavigateAndWait(page.view.Get(), L"this://app/other.html"));
    // The form's completion comes first, then the cancelled one.
    ASSERT_EQ(seen.completed.size(), 2u);
    EXPECT_EQ(seen.completed[1].second, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    // The marker is still 7, so the cancelled navigation replaced nothing.
    EXPECT_EQ(Evaluate(page.view.Get(), L"window.marker"), "7");
}

TEST_F(StandinContract, ExecuteScriptCompletesWithTheJsonOfTheValueAndNullWhenItHasNone) {
    OpenForm();
    // CoreWebView2ExecuteScriptResult.ResultAsJson: undefined, a throw or a syntax error is
    // null; a Promise is not awaited.
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"1 + 1", "2"},
        {L"'a' + \"b\"", "\"ab\""},
        {L"({list: [1, null], nested: {yes: true}})",
         "{\"list\":[1,null],\"nested\":{\"yes\":true}}"},
        {L"undefined", "null"},
        {L"var declared = 3", "null"},
        {L"throw new Error('no')", "null"},
        {L"(", "null"},
        {L"Promise.resolve(5)", "{}"},
        {L"(() => { const cycle = {}; cycle.self = cycle; return cycle; })()", "null"},
    };
    // Each case is checked on its own, and the failing script is printed. The var declared by one
    // case stays in the page for the check below.
    for (const auto& [script, json] : cases)
        EXPECT_EQ(Evaluate(page.view.Get(), script), json) << Narrow(script);
    EXPECT_EQ(Evaluate(page.view.Get(), L"declared"), "3")
        << "scripts run in the page's global scope";
}

TEST_F(StandinContract, ADocumentCreatedScriptRunsInLaterDocumentsBeforeTheirOwnScripts) {
    OpenForm();
    // Set only by the completion handler, so its value tells where the completion ran.
    bool added = false;
    page.view->AddScriptToExecuteOnDocumentCreated(
        L"window.early = typeof window.received;",
        Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                LPCWSTR>::Make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               [&](HRESULT result, LPCWSTR) {
                                   added = SUCCEEDED(result);
                                   return S_OK;
                               })
            .Get());
    // Still false right after the call, so the completion did not run inside
    // AddScriptToExecuteOnDocumentCreated.
    EXPECT_FALSE(added) << "completed inside the call";
    ASSERT_TRUE(PumpUntil([&] { return added; }));
    // A string comes back as JSON, so typeof gives "\"undefined\"". The current document never ran
    // the added script.
    EXPECT_EQ(Evaluate(page.view.Get(), L"typeof window.early"), "\"undefined\"")
        << "not in the current document";
    ASSERT_TRUE(NavigateAndWait(page.view.Get(), L"this://app/second.html"));
    // In second.html the added script ran before /form.js defined window.received, so window.early
    // holds the string "undefined".
    EXPECT_EQ(Evaluate(page.view.Get(), L"window.early"), "\"undefined\"");
}

TEST_F(StandinContract, WebMessagesTravelAsJsonBothWays) {
    OpenForm();
    Evaluate(
        page.view.Get(),
        L"window.chrome.webview.postMessage({a: [1]}); window.chrome.webview.postMessage('s')");
    // The page's messages arrive asynchronously and in order, so the loop waits for both before
    // checking them.
    ASSERT_TRUE(PumpUntil([&] { return seen.messages.size() == 2; }));
    EXPECT_EQ(seen.messages[0], "{\"a\":[1]} other");
    EXPECT_EQ(seen.messages[1], "\"s\" string");

    EXPECT_EQ(page.view->PostWebMessageAsJson(L"{\"b\": 2}"), S_OK);
    // Invalid JSON is refused at once and never posted. That is why the page's received list grows
    // to exactly one entry.
    EXPECT_EQ(page.view->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
    ASSERT_TRUE(
        PumpUntil([&] { return Evaluate(page.view.Get(), L"window.received.length") == "1"; }, 5s));
    EXPECT_EQ(Evaluate(page.view.Get(), L"window.received"), "[{\"b\":2}]");
}

TEST_F(StandinContract, ClosingAndOpeningWindowsFromThePageAreTheAppsEvents) {
    OpenForm();
    // One script asks to close the page and to open a new window. Both must reach the app as
    // events.
    Evaluate(page.view.Get(), L"window.close(); window.open('https://example.invalid/x')");
    ASSERT_TRUE(PumpUntil([&] { return seen.closeRequests == 1 && seen.newWindows.size() == 1; }));
    EXPECT_EQ(seen.newWindows[0], "https://example.invalid/x");
    // A target=_blank link clicked by the user.
    Devtools devtools;
    const std::string session = devtools.AttachTo(name);
    ASSERT_FALSE(session.empty());
    // Returns JSON such as "[12.5,40]"; the +3 keeps the point inside the link rather than on its
    // edge.
    const std::string box = Evaluate(
        page.view.Get(),
        L"(() => { const r = away.getBoundingClientRect(); return [r.x + 3, r.y + 3]; })()");
    const auto comma = box.find(',');
    // x is the text between '[' and the comma, and y is the text between the comma and the closing
    // ']'. For "[12.5,40]", x is "12.5" and y is "40".
    const std::string x = box.substr(1, comma - 1),
                      y = box.substr(comma + 1, box.size() - comma - 2);
    // A press followed by a release forms one click, which follows the link's target=_blank.
    for (const char* type : {"mousePressed", "mouseReleased"})
        devtools.Call("Input.dispatchMouseEvent",
                      std::string(R"({"type":")") + type +
                          R"(","button":"left","clickCount":1,"x":)" + x + ",\"y\":" + y + "}",
                      session);
    // The second request carries the link's href, not the earlier window.open address.
    ASSERT_TRUE(PumpUntil([&] { return seen.newWindows.size() == 2; }));
    EXPECT_EQ(seen.newWindows[1], "https://example.invalid/");
}

TEST_F(StandinContract, BrowserKeysActOnlyWhenEnabledAndNeverInsteadOfThePage) {
    OpenForm();
    Devtools devtools;
    const std::string session = devtools.AttachTo(name);
    ASSERT_FALSE(session.empty());
    // Enabled, as WebView2's default: F5 reloads.
    devtools.PressKey(session, "F5", "F5", 116);
    ASSERT_TRUE(PumpUntil([&] { return seen.started.size() == 2; }, 5s));
    EXPECT_EQ(seen.started[1].kind, COREWEBVIEW2_NAVIGATION_KIND_RELOAD);
    // The reload is allowed to complete before the next step, so that later counts compare against
    // a settled page.
    ASSERT_TRUE(PumpUntil([&] { return seen.completed.size() == 2; }, 5s));

    // Taken by the page: nothing.
    Evaluate(page.view.Get(), L"addEventListener('keydown', (e) => e.preventDefault())");
    // Ctrl+R is pressed while the page cancels every keydown. Because an absence is being checked,
    // the test waits a fixed time instead of for a condition.
    devtools.PressKey(session, "r", "KeyR", 82, 2 /* Ctrl */);
    PumpFor(700ms);
    EXPECT_EQ(seen.started.size(), 2u);

    // Disabled: nothing either, though the page leaves the key alone.
    ASSERT_TRUE(NavigateAndWait(page.view.Get(), Wide("this://app/" + name)));
    ComPtr<ICoreWebView2Settings> settings;
    page.view->get_Settings(settings.Put());
    ComPtr<ICoreWebView2Settings3> keys;
    // The browser-key flag exists only on ICoreWebView2Settings3, so the settings object must
    // answer that IID.
    settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.Put()));
    ASSERT_TRUE(keys);
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    // Counts the navigation just made, so only keys pressed after this point are judged.
    const std::size_t before = seen.started.size();
    devtools.PressKey(session, "F5", "F5", 116);
    devtools.PressKey(session, "ArrowLeft", "ArrowLeft", 37, 1 /* Alt */);
    PumpFor(700ms);
    EXPECT_EQ(seen.started.size(), before);
}

TEST_F(StandinContract, HistoryBeginsWithTheFirstDocumentAndGoingBackIsANavigation) {
    OpenForm();
    // The first document alone makes a history of length 1.
    EXPECT_EQ(Evaluate(page.view.Get(), L"history.length"), "1");
    ASSERT_TRUE(NavigateAndWait(page.view.Get(), L"this://app/second.html"));
    Devtools devtools;
    // The page now shows second.html, so the session is attached by that name rather than by the
    // test's name.
    const std::string session = devtools.AttachTo("second.html");
    ASSERT_FALSE(session.empty());
    devtools.PressKey(session, "ArrowLeft", "ArrowLeft", 37, 1 /* Alt */);
    // The third navigation follows the form and second.html, and it must lead back to the form as
    // BACK_OR_FORWARD.
    ASSERT_TRUE(PumpUntil([&] { return seen.started.size() == 3; }, 5s));
    EXPECT_EQ(seen.started[2].uri, "this://app/" + name);
    EXPECT_EQ(seen.started[2].kind, COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD);
}

TEST_F(StandinContract, PagesSeeTheWindowsEdgeThatWebView2Is) {
    OpenForm();
    // Also with a test's driver attached to the page in a session of its own.
    Devtools devtools;
    const std::string session = devtools.AttachTo(name);
    ASSERT_FALSE(session.empty());
    // Enables domains in the test's own session, then loads a new document while that session
    // stays attached.
    devtools.Call("DOM.enable", "{}", session);
    devtools.Call("Accessibility.enable", "{}", session);
    // The query string makes this a new document under the same target name.
    ASSERT_TRUE(NavigateAndWait(page.view.Get(), Wide("this://app/" + name + "?again")));
    // The page must report the Windows platform and a user agent with an Edg/ token, as WebView2
    // pages do.
    EXPECT_EQ(Evaluate(page.view.Get(), L"navigator.platform"), "\"Win32\"");
    EXPECT_EQ(Evaluate(page.view.Get(), L"/Windows NT.*Edg\\//.test(navigator.userAgent)"), "true");
    EXPECT_EQ(Evaluate(page.view.Get(), L"navigator.userAgentData.platform"), "\"Windows\"");
}

TEST_F(StandinContract, TabPastEitherEndHandsTheFocusToTheApp) {
    OpenForm();
    Devtools devtools;
    const std::string session = devtools.AttachTo(name);
    ASSERT_FALSE(session.empty());
    // Starts on the last button. The next Tab moves to the away link, and only the Tab after that
    // leaves the document.
    Evaluate(page.view.Get(), L"last.focus()");
    devtools.PressKey(session, "Tab", "Tab", 9);
    // The link after the last button is still inside; the next Tab leaves.
    EXPECT_EQ(Evaluate(page.view.Get(), L"document.activeElement.id"), "\"away\"");
    devtools.PressKey(session, "Tab", "Tab", 9);
    ASSERT_TRUE(PumpUntil([&] { return seen.focusRequests.size() == 1; }, 5s));
    EXPECT_EQ(seen.focusRequests[0], COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT);
    // The handler claimed the move, so nothing in the page keeps the focus.
    EXPECT_EQ(Evaluate(page.view.Get(), L"document.activeElement === document.body"), "true")
        << "the focus has left the document until the app brings it back";

    Evaluate(page.view.Get(), L"first.focus()");
    // Shift+Tab from the first element leaves the document backwards, giving PREVIOUS.
    devtools.PressKey(session, "Tab", "Tab", 9, 8 /* Shift */);
    ASSERT_TRUE(PumpUntil([&] { return seen.focusRequests.size() == 2; }, 5s));
    EXPECT_EQ(seen.focusRequests[1], COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS);

    // Inside the document Tab is the page's own.
    Evaluate(page.view.Get(), L"first.focus()");
    // From first, Tab lands on middle inside the document, so no new request is expected within
    // the short wait.
    devtools.PressKey(session, "Tab", "Tab", 9);
    PumpFor(300ms);
    EXPECT_EQ(seen.focusRequests.size(), 2u);
    EXPECT_EQ(Evaluate(page.view.Get(), L"document.activeElement.id"), "\"middle\"");
}

TEST_F(StandinContract, ARenderProcessThatEndsTakesTheDocumentAndANavigationBringsOneBack) {
    OpenForm();
    Devtools devtools;
    const std::string session = devtools.AttachTo(name);
    ASSERT_FALSE(session.empty());
    // A crashing page answers nothing.
    devtools.Call("Page.crash", "{}", session, 1s);
    ASSERT_TRUE(PumpUntil([&] { return !seen.failures.empty(); }, 10s));
    // The event must name the render process as the one that exited.
    EXPECT_EQ(seen.failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    // A new navigation must load the form again after the crash.
    ASSERT_TRUE(NavigateAndWait(page.view.Get(), L"this://app/again.html"));
    EXPECT_EQ(Evaluate(page.view.Get(), L"document.title"), "\"Form\"");
}

TEST_F(StandinContract, AViewIsUsedFromItsOwnThreadAndRefusesCallsOnceClosed) {
    OpenForm();
    HRESULT elsewhere = S_OK;
    // The thread is joined before the check, so elsewhere holds Navigate's result from a thread
    // that does not own the view.
    std::thread([&] { elsewhere = page.view->Navigate(L"this://app/x.html"); }).join();
    EXPECT_EQ(elsewhere, RPC_E_WRONG_THREAD);

    bool completed = false;
    // Queued just before Close, so its completion would have to arrive after the view is closed.
    page.view->ExecuteScript(
        L"1", Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::Make(
                  IID_ICoreWebView2ExecuteScriptCompletedHandler,
                  [&](HRESULT, LPCWSTR) {
                      completed = true;
                      return S_OK;
                  })
                  .Get());
    ASSERT_EQ(page.controller->Close(), S_OK);
    // After Close, both the view and the controller refuse calls with ERROR_INVALID_STATE.
    EXPECT_EQ(page.view->Navigate(L"this://app/x.html"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(page.controller->put_Bounds(RECT{0, 0, 10, 10}),
              HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    // Pumps messages for half a second so that a late completion would have had its chance to run.
    PumpFor(500ms);
    EXPECT_FALSE(completed) << "a closed view delivers nothing more";
}

// Run in a child process: a handler that waits for a completion WebView2 would never deliver.
TEST_F(StandinContract, DISABLED_AHandlerWaitingForAnotherCallback) {
    // Runs only when started by the breach test below, which passes
    // --gtest_also_run_disabled_tests.
    OpenForm();
    EventRegistrationToken token{};
    page.view->add_WebMessageReceived(
        Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                ICoreWebView2WebMessageReceivedEventArgs*>::
            Make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                 [&](ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs*) {
                     // What a window must never do inside a handler: wait for a script's answer.
                     Evaluate(view, L"1");
                     return S_OK;
                 })
                .Get(),
        &token);
    // This message triggers the handler above, which then waits inside it. The pump afterwards
    // only keeps the process alive until it is ended.
    Evaluate(page.view.Get(), L"window.chrome.webview.postMessage(1)");
    PumpFor(30s);
}

// Starts this same program as a child process that runs only the disabled test. It gathers the
// child's output through a pipe and checks the exit code, the reported text and how long the run
// took.
TEST(StandinContractBreach, AHandlerWaitingForAnotherCallbackEndsTheProcessWithinSeconds) {
    if (BrowserAddress().empty())
        GTEST_SKIP() << "no browser";
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(program) +
        L"\" --gtest_also_run_disabled_tests "
        L"--gtest_filter=StandinContract.DISABLED_AHandlerWaitingForAnotherCallback";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // The pipe is made inheritable so that the child can write its stdout and stderr into it.
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = writeEnd;
    startup.hStdOutput = writeEnd;
    PROCESS_INFORMATION child{};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &child));
    ::CloseHandle(writeEnd);
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    // Reads until the pipe breaks or returns zero bytes, collecting all the child wrote.
    while (::ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        output.append(buffer, read);
    ::WaitForSingleObject(child.hProcess, 60000);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(child.hProcess, &exitCode);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    ::CloseHandle(readEnd);
    // Measured from just before CreateProcessW, so the time includes the child's start-up.
    const auto took = std::chrono::steady_clock::now() - started;
    // The exit code and the child's output are both checked, and the output is printed if either
    // check fails.
    EXPECT_EQ(exitCode, 86u) << output;
    EXPECT_NE(
        output.find(
            "WebView2 stand-in: a message loop runs inside the app's WebMessageReceived handler"),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("with WebView2 this hangs for good"), std::string::npos) << output;
    // The whole run must finish well inside the 60-second wait above.
    EXPECT_LT(took, 25s) << "the real runtime hangs; the stand-in must end it soon";
}

} // namespace
} // namespace Tarnwick::WebView2Standin::Testing

namespace Tarnwick::WebView2Standin::Testing {
namespace {

// Ends the browser: run alone, with a Chromium of its own.
TEST(StandinBrowserEnd, EveryViewIsToldOnceAndClosedForGood) {
    // Closing the browser ends every other test, which is why this test stands apart.
    if (BrowserAddress().empty())
        GTEST_SKIP() << "no browser";
    // Two views are made, so the test can check that each one is told about the browser's end.
    Page first = MakePage(), second = MakePage();
    ASSERT_TRUE(first.view && second.view);
    Recorded firstSeen, secondSeen;
    Listen(first, firstSeen);
    Listen(second, secondSeen);
    Devtools devtools;
    // An empty session sends Browser.close to the browser itself, and its answer is awaited for at
    // most two seconds.
    devtools.Call("Browser.close", "{}", "", 2s);
    ASSERT_TRUE(PumpUntil(
        [&] { return !firstSeen.failures.empty() && !secondSeen.failures.empty(); }, 10s));
    // An extra half second lets any duplicate failure event arrive before the counts are checked.
    PumpFor(500ms);
    // Exactly one BROWSER_PROCESS_EXITED is expected per view, never a render failure or a repeat.
    EXPECT_EQ(firstSeen.failures,
              std::vector{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED});
    EXPECT_EQ(secondSeen.failures,
              std::vector{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED});
    // After the browser's end, the view and the controller of each page refuse calls with
    // ERROR_INVALID_STATE.
    EXPECT_EQ(first.view->Navigate(L"this://app/x.html"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(second.controller->put_IsVisible(TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_FALSE(DeliveryBroken());
}

} // namespace
} // namespace Tarnwick::WebView2Standin::Testing
