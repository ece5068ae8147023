/*
 * Tests the native functions the page's script can call on `view`. Each one is driven through
 * `Eval` inside `RunApp`, and its result is checked in three places: the page's elements, the
 * settings file, and the error log. `Outcome` folds a call's resolve or reject into one string so
 * a single table can cover good calls, wrong argument counts and unknown names. Each `RunApp`
 * callback ends with `CloseMainWindow`. Checks placed after `RunApp` (captured output,
 * `LoggedErrors`) therefore see everything the whole app run produced.
 */
#include "AppSession.h"
#include "common/CaptureStdout.h"
#include "common/ErrorLog.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

// A script call's outcome: "resolved:<String(v)>:<typeof v>" or "rejected:<name>:<message>".
Value Outcome(const std::string& call) {
    // The await sits inside the try, so both a thrown `TypeError` and a rejected promise land in
    // the catch. Appending `typeof` keeps the boolean `true` apart from the string `'true'`: both
    // give "resolved:true" but end in ":boolean" or ":string".
    return Eval("try { const v = await " + call +
                "; return 'resolved:' + String(v) + ':' + typeof v; }"
                " catch (e) { return 'rejected:' + e.name + ':' + e.message; }");
}

// A function resolves only when called with exactly its registered argument count. With any other
// count it behaves as absent and rejects as "not a function", just like an unknown name or the
// same name in different case. So lookup depends on the exact name and the arity.
TEST(FunctionTable, EachEntryWithItsArgumentCountAndNothingElse) {
    // The exit code is returned once the callback has closed the window, and it must be 0 even
    // though half the cases reject.
    const int exitCode = RunApp("form.html", [] {
        struct Case {
            const char* call;
            const char* expected;
        } cases[] = {
            {"view.tisPopulateAboutWindow()", "resolved:true:boolean"},
            {"view.tisPopulateFormValues()", "resolved:true:boolean"},
            {"view.tisSaveFormValues(false)", "resolved:true:boolean"},
            {"view.tisErrorAlert(56, 'text')", "resolved:false:boolean"},
            {"view.tisCallNativeAsync(6, function () {}, document.body, 0, 0)",
             "resolved:false:boolean"},
            // Wrong argument counts and unknown names are missing methods.
            {"view.tisSaveFormValues()",
             "rejected:TypeError:view.tisSaveFormValues is not a function"},
            {"view.tisSaveFormValues(true, 1)",
             "rejected:TypeError:view.tisSaveFormValues is not a function"},
            {"view.tisPopulateAboutWindow(1)",
             "rejected:TypeError:view.tisPopulateAboutWindow is not a function"},
            {"view.tisErrorAlert(1)", "rejected:TypeError:view.tisErrorAlert is not a function"},
            {"view.tisCallNativeAsync(1, 2, 3, 4)",
             "rejected:TypeError:view.tisCallNativeAsync is not a function"},
            {"view.tisNotifySeriesEnd('text')",
             "rejected:TypeError:view.tisNotifySeriesEnd is not a function"},
            {"view.tisSeriesEnded()", "resolved:true:boolean"},
            {"view.tisSeriesEnded(1)", "rejected:TypeError:view.tisSeriesEnded is not a function"},
            {"view.tisUnknown()", "rejected:TypeError:view.tisUnknown is not a function"},
            {"view.TISERRORALERT(1, 'x')",
             "rejected:TypeError:view.TISERRORALERT is not a function"},
        };
        // Streaming the call text into the failure message names the failing case, since all cases
        // share one `EXPECT_EQ`.
        for (const Case& c : cases)
            EXPECT_EQ(Outcome(c.call).ToString(), c.expected) << c.call;
        // `tisSeriesEnded` and the other table entries leave nothing pending, so closing here ends
        // the run with the exit code checked below.
        CloseMainWindow();
    });
    EXPECT_EQ(exitCode, 0);
}

// Against the application's own main document, which fills itself when ready.
TEST(FunctionTable, PopulateAndSaveTheFormAndTheAboutPanel) {
    RunApp(
        "main.html",
        [] {
            // The check is an `ASSERT` because every step below needs a document that has finished
            // filling itself. While `aria-busy` is still present the values read would be the
            // unfilled ones.
            ASSERT_TRUE(WaitFor("!document.body.hasAttribute('aria-busy')"));
            EXPECT_EQ(Eval("return await view.tisPopulateAboutWindow();"), Value::Bool(true));
            EXPECT_EQ(
                Eval("return document.getElementById('inf_full_version').textContent;").ToString(),
                "Version 2.0.0.0");
            EXPECT_EQ(
                Eval("return document.getElementById('inf_release_date').textContent;").ToString(),
                "Released on 16/12/2026");
            EXPECT_EQ(
                Eval("return document.getElementById('inf_copyright').textContent;").ToString(),
                "Copyright \u00A9 2018 Brackenholt");
            // The engine with its version (shown where its credit asks for it).
            EXPECT_EQ(Eval("return document.getElementById('inf_engine_version').textContent;")
                          .ToString()
                          .rfind("WebKitGTK 2.", 0),
                      0u);

            // No settings file: the form shows the built-in values.
            EXPECT_EQ(Eval("return await view.tisPopulateFormValues();"), Value::Bool(true));
            // These are built-in defaults, since the session starts with no settings file under
            // `XDG_DATA_HOME`.
            EXPECT_EQ(Eval("return document.querySelector('#vbox_path > input').value;").ToString(),
                      "/usr/bin");
            EXPECT_EQ(
                Eval("return document.querySelector('#snaps_timeout > input').value;").ToString(),
                "60");
            EXPECT_EQ(
                Eval("return document.querySelector('#keep_newest > input').value;").ToString(),
                "10");
            // The keep-newest count is shown as 10 even while its switch is off.
            EXPECT_EQ(
                Eval("return document.querySelector('#is_keep_newest .toggle_switch').checked;"),
                Value::Bool(false));
            // The switches of a series that runs unattended, with their built-in values; the
            // save below flips each.
            const struct {
                // This is the element id whose `.toggle_switch` holds the setting.
                const char* name;
                // This is the value the switch must show before the save; the save then writes its
                // inverse.
                bool builtIn;
            } switches[] = {{"is_notify_series_end", true},
                            {"is_describe_snapshots", false},
                            {"is_take_live", false},
                            {"is_continue_numbering", false},
                            {"is_retry_busy", true}};
            // Each switch is first checked at its default, then flipped. For example,
            // `is_notify_series_end` is `true` by default, is set to `false`, and must appear in
            // the file as 0.
            for (const auto& s : switches) {
                const std::string control =
                    std::string("document.querySelector('#") + s.name + " .toggle_switch')";
                EXPECT_EQ(Eval("return " + control + ".checked;"), Value::Bool(s.builtIn))
                    << s.name;
                Eval(control + ".checked = " + (s.builtIn ? "false;" : "true;"));
            }

            // Edited values are saved: clamped numbers, the machine by its option's text.
            Eval("document.querySelector('#num_snaps > input').value = '900';"
                 "document.querySelector('#snaps_interval > input').value = '';"
                 "document.querySelector('#snaps_prefix > input').value = 'Nightly <&> ';"
                 "document.querySelector('#is_first_snap_immediate .toggle_switch').checked = true;"
                 "document.querySelector('#is_keep_newest .toggle_switch').checked = true;"
                 "document.querySelector('#keep_newest > input').value = '300';"
                 "document.querySelector('#vm_name > [role=listbox]').innerHTML ="
                 "  '<div role=option data-value=1 aria-selected=false>Alpha</div>"
                 "<div role=option data-value=2 aria-selected=true>Beta &amp; Co</div>';"
                 // The user's choice: the script remembers it.
                 "document.querySelector('#vm_name > [role=listbox]').dispatchEvent("
                 "  new Event('change', {bubbles: true}));");
            // Passing `false` saves even the fields just edited. The file checks that follow show
            // the clamping: 900 snapshots is stored as 500, an empty interval as 1, and 300 kept
            // as 250.
            EXPECT_EQ(Eval("return await view.tisSaveFormValues(false);"), Value::Bool(true));
            const std::string file = ReadFileBytes(std::string(std::getenv("XDG_DATA_HOME")) +
                                                   "/Brackenholt/Tarnwick/Tarnwick.config");
            // Each setting is matched as a whole element including its `firstinversion` attribute,
            // so a changed attribute or value fails the find.
            EXPECT_NE(file.find("<setting name=\"num_snaps\" firstinversion=\"1\">500</setting>"),
                      std::string::npos);
            EXPECT_NE(
                file.find("<setting name=\"snaps_interval\" firstinversion=\"1\">1</setting>"),
                std::string::npos);
            EXPECT_NE(
                file.find(
                    "<setting name=\"is_first_snap_immediate\" firstinversion=\"1\">1</setting>"),
                std::string::npos);
            // The selected option's text "Beta &amp; Co" is read as rendered text, "Beta & Co",
            // and stored raw in a CDATA section. The option's `data-value` is not what is saved.
            EXPECT_NE(file.find("<![CDATA[Beta & Co]]>"), std::string::npos);
            EXPECT_NE(
                file.find("<setting name=\"is_keep_newest\" firstinversion=\"2\">1</setting>"),
                std::string::npos);
            EXPECT_NE(file.find("<setting name=\"keep_newest\" firstinversion=\"2\">250</setting>"),
                      std::string::npos);
            // The prefix keeps its trailing space and its "<&>" unescaped, inside CDATA.
            EXPECT_NE(file.find("<![CDATA[Nightly <&> ]]>"), std::string::npos);
            // Every flipped switch must be stored with the inverse of its default, as 0 or 1.
            for (const auto& s : switches)
                EXPECT_NE(file.find(std::string("<setting name=\"") + s.name +
                                    "\" firstinversion=\"3\">" + (s.builtIn ? "0" : "1") +
                                    "</setting>"),
                          std::string::npos)
                    << s.name;

            // Closing with "Save on Exit" off takes only that switch and writes nothing.
            Eval("document.querySelector('#num_snaps > input').value = '7';");
            // Comparing the whole file byte for byte proves the file was not rewritten at all, not
            // merely that `num_snaps` kept 500 rather than the edited 7.
            EXPECT_EQ(Eval("return await view.tisSaveFormValues(true);"), Value::Bool(true));
            EXPECT_EQ(ReadFileBytes(std::string(std::getenv("XDG_DATA_HOME")) +
                                    "/Brackenholt/Tarnwick/Tarnwick.config"),
                      file);
            // Neither populate call nor either save may have logged an error.
            EXPECT_TRUE(LoggedErrors().empty());
            CloseMainWindow();
        },
        false, ApplicationDocuments);
}

// An error alert resolves `false`, is shown through the page's `shownErrors` list, and is then
// logged, with nothing going to standard output. A non-numeric ID is recorded as 0, and a
// non-string message is turned into text, so 42 becomes "42".
TEST(FunctionTable, ErrorAlertShowsThroughTheDocumentThenLogs) {
    // Capture starts before `RunApp`, so anything printed during the whole app run is caught.
    CaptureStdout out;
    RunApp("form.html", [] {
        // The C++ "\\n" reaches the script as "\n", a real newline. The newline and the "<" must
        // survive into both the page and the log unchanged.
        EXPECT_EQ(Eval("return await view.tisErrorAlert(56, 'a < b\\nc');"), Value::Bool(false));
        EXPECT_EQ(Eval("return await view.tisErrorAlert('not a number', 42);"), Value::Bool(false));
        // Each entry of `shownErrors` is [version text, ID, message], in call order.
        EXPECT_EQ(Eval("return JSON.stringify(shownErrors);").ToString(),
                  R"([["2.0.0.0",56,"a < b\nc"],["2.0.0.0",0,"42"]])");
        CloseMainWindow();
    });
    EXPECT_EQ(out.Text(), ""); // shown in the window, not on standard output
    const auto logged = LoggedErrors();
    // This is an `ASSERT` so the indexing below stays in range.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].id, 56);
    EXPECT_EQ(logged[0].message, "a < b\nc");
    EXPECT_EQ(logged[1].id, 0);
    EXPECT_EQ(logged[1].message, "42");
}

// `partial.html` lacks some elements the routines read. Each routine resolves `false` and logs one
// entry naming itself and the missing element, instead of rejecting.
TEST(FunctionTable, FormOperationsReportWhatTheDocumentLacks) {
    RunApp("partial.html", [] {
        // The about routine fails on `inf_release_date`, which `partial.html` lacks.
        EXPECT_EQ(Eval("return await view.tisPopulateAboutWindow();"), Value::Bool(false));
        // The version line was written before the missing release line stopped the routine.
        EXPECT_EQ(
            Eval("return document.getElementById('inf_full_version').textContent;").ToString(),
            "Version 2.0.0.0");
        // The form routine fails on `is_save_on_exit`, the element named in the second log entry.
        EXPECT_EQ(Eval("return await view.tisPopulateFormValues();"), Value::Bool(false));
        CloseMainWindow();
    });
    const auto logged = LoggedErrors();
    // Closing the window saves nothing: the form was never filled.
    ASSERT_EQ(logged.size(), 2u);
    // Both failures share one error ID and differ only in the routine and element named in the
    // message.
    EXPECT_EQ(logged[0].id, 24);
    EXPECT_EQ(logged[0].message,
              "Exception in <<Tarnwick::Version::PopulateAboutWindow>>.\n\nCould not find "
              "\"inf_release_date\" in DOM.");
    EXPECT_EQ(logged[1].id, 24);
    EXPECT_EQ(logged[1].message,
              "Exception in <<Tarnwick::AppConfig::PopulateFormValues>>.\n\nCould not find "
              "\"is_save_on_exit\" in DOM.");
}

} // namespace
} // namespace Tarnwick::Testing
