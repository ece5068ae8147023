// Every document of the app, in each state a user meets, in the light and the dark look (chosen
// by the desktop's setting, published by a portal on the test's own session bus), measured from
// its rendered computed styles: text at least 4.5:1 (large text 3:1) and focus indicators at
// least 3:1 (WCAG 2.2 AA). The lowest ratios are printed per document (and appended to
// $TARNWICK_CONTRAST_REPORT).

#include "AppSession.h"
#include "AppearancePortal.h"
#include "GuiSession.h"
#include "app/MainWindow.h"
#include "engine/Window.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace Tarnwick::Testing {
namespace {

std::string AuditSource() {
    std::ifstream in(TARNWICK_CONTRAST_AUDIT);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Measured {
    std::string state;
    std::string json;
};

// The dialogue window the main document has open, once its document has loaded and settled.
Engine::Window* LoadedDialogue() {
    Engine::Window* dialogue = nullptr;
    PumpUntil([&] {
        dialogue = App::MainWindow::Current()->GetWindow().OpenDialog();
        try {
            return dialogue != nullptr &&
                   dialogue->Evaluate("return document.readyState;").ToString() == "complete";
        } catch (...) {
            return false;
        }
    });
    PumpFor(std::chrono::milliseconds(300));
    return dialogue;
}

constexpr std::uint32_t desktopPrefersDark = 1;
constexpr std::uint32_t desktopPrefersLight = 2;

const char* const prefersDark = "return matchMedia('(prefers-color-scheme: dark)').matches;";

void ExpectEveryDocumentReachesWcagAA(const std::string& look, bool dark) {
    const std::string audit = AuditSource();
    ASSERT_FALSE(audit.empty());
    std::vector<Measured> measured;
    RunApp(
        "main.html",
        [&] {
            EXPECT_EQ(Eval(prefersDark).ToInt() == 1, dark)
                << "the page did not follow the desktop";
            const auto measure = [&](const std::string& state, const std::string& prepare) {
                Eval(prepare);
                PumpFor(std::chrono::milliseconds(100));
                measured.push_back({state, Eval(audit).ToString()});
            };
            const auto show = [](const std::string& id) {
                return "document.getElementById('" + id + "').classList.add('shown');";
            };
            const std::string hideAll =
                "for (const e of document.querySelectorAll('.modal.shown, .modal_dialogue.shown'))"
                " e.classList.remove('shown');"
                "for (const e of document.querySelectorAll('[inert]')) e.inert = false;";
            // No VirtualBox here: the form shows its flagged fields and their reasons.
            measure("main: form, folder flagged", "");
            // The machine list as a folder with machines fills it, the second machine chosen
            // and the list focused (the audit focuses every control in turn, the list last).
            const std::string machineList =
                "const list = document.querySelector('#vm_name > [role=listbox]');"
                "list.innerHTML = ['Build Box', 'Windows 11 Test', 'A machine whose name is far "
                "too long for the list to show it whole'].map((name, i) => `<div role=option "
                "data-value=${i + 1} aria-selected=${i === 1}>${name}</div>`).join('');"
                "list.setAttribute('aria-disabled', 'false'); list.tabIndex = 0;"
                "list.classList.remove('invalid'); list.removeAttribute('aria-invalid');";
            measure("main: machine list, a machine chosen", machineList);
            measure("main: machine list, a machine chosen and focused",
                    machineList + "list.focus({focusVisible: true});");
            for (const char* panel : {"settings_window", "about_window"})
                measure(std::string("main: ") + panel,
                        hideAll + show("modal_background") + show(panel) +
                            "document.querySelector('.view').inert = true;");
            for (const char* dialogue :
                 {"md_settings_saved", "md_snapshots_completed", "md_snapshots_cancelled",
                  "md_snapshots_stopped", "md_snapshot_limit", "md_close_question",
                  "md_snapshots_cancelling"})
                measure(std::string("main: ") + dialogue,
                        hideAll + show("modal_dialogue_background") + show(dialogue) +
                            "for (const v of document.querySelectorAll('.view')) v.inert = true;");
            measure("main: progress view",
                    hideAll + "document.getElementById('main').classList.remove('shown');" +
                        show("progress"));

            const struct {
                const char* state;
                const char* open;
                const char* afterwards;
            } dialogues[] = {
                {"error_dialogue",
                 "view.dialog('error_dialogue.html', {AppVersion: '2.0.0.0', "
                 "ErrorId: 56, ErrorMessage: 'Details of the error'}, 400, 220);",
                 ""},
                {"help", "view.dialog('help.html', {}, 620, 560);", ""},
                // The snapshot starts a minute from now: the window is measured meanwhile.
                {"snapshot_dialogue",
                 "view.dialog('snapshot_dialogue.html', {StartAt: Date.now() + 60000, "
                 "NumSnapsTaken: 1, NumSnapsTotal: 3, SnapsPrefix: 'Snapshot_', VmName: 'Build "
                 "Box'}, 360, 360);",
                 "document.getElementById('snapshot_percent').hidden = false;"
                 "document.getElementById('snapshot_percent_text').textContent = '40%';"
                 "document.getElementById('close_question').hidden = false;"},
            };
            for (const auto& dialogue : dialogues) {
                Eval(hideAll + std::string(dialogue.open) + " return true;");
                Engine::Window* window = LoadedDialogue();
                if (window == nullptr) {
                    ADD_FAILURE() << dialogue.state << " did not open";
                    continue;
                }
                EXPECT_EQ(window->Evaluate(prefersDark).ToInt() == 1, dark) << dialogue.state;
                measured.push_back({dialogue.state, window->Evaluate(audit).ToString()});
                if (*dialogue.afterwards) {
                    window->Evaluate(dialogue.afterwards);
                    measured.push_back({std::string(dialogue.state) + ": close question",
                                        window->Evaluate(audit).ToString()});
                }
                window->Close();
                PumpUntil([&] { return !window->IsOpen(); });
            }
            CloseMainWindow();
        },
        false, ApplicationDocuments);

    std::ostringstream report;
    for (const auto& [state, json] : measured) {
        report << look << " look, " << state << ": " << json << "\n";
        EXPECT_NE(json.find("\"failures\":[]"), std::string::npos)
            << look << ", " << state << ": " << json;
    }
    std::cout << report.str();
    if (const char* path = std::getenv("TARNWICK_CONTRAST_REPORT"))
        std::ofstream(path, std::ios::app) << report.str();
}

TEST(Contrast, EveryDocumentInEveryStateReachesWcagAAInTheLightLook) {
    const AppearancePortal desktop(desktopPrefersLight);
    ExpectEveryDocumentReachesWcagAA("light", false);
}

TEST(Contrast, EveryDocumentInEveryStateReachesWcagAAInTheDarkLook) {
    const AppearancePortal desktop(desktopPrefersDark);
    ExpectEveryDocumentReachesWcagAA("dark", true);
}

// The desktop switches while the window is open: the page and GTK's own dialogues (the folder
// chooser) follow at once; "no preference" leaves the look as it is.
TEST(Appearance, FollowsTheDesktopWhenItsPreferenceChanges) {
    AppearancePortal desktop(desktopPrefersLight);
    RunApp(
        "main.html",
        [&] {
            const auto gtkPrefersDark = [] {
                gboolean value = FALSE;
                g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                             &value, nullptr);
                return value == TRUE;
            };
            const auto pagePrefersDark = [] { return Eval(prefersDark).ToInt() == 1; };
            EXPECT_FALSE(pagePrefersDark());
            const std::string lightBackground =
                Eval("return getComputedStyle(document.body).backgroundImage;").ToString();
            desktop.Change(desktopPrefersDark);
            EXPECT_TRUE(PumpUntil(pagePrefersDark, std::chrono::seconds(5)));
            EXPECT_TRUE(gtkPrefersDark());
            EXPECT_NE(Eval("return getComputedStyle(document.body).backgroundImage;").ToString(),
                      lightBackground);
            desktop.Change(0);
            PumpFor(std::chrono::milliseconds(300));
            EXPECT_TRUE(pagePrefersDark());
            desktop.Change(desktopPrefersLight);
            EXPECT_TRUE(PumpUntil([&] { return !pagePrefersDark(); }, std::chrono::seconds(5)));
            CloseMainWindow();
        },
        false, ApplicationDocuments);
}

} // namespace
} // namespace Tarnwick::Testing
