#include "GuiSession.h"
#include "engine/webkitgtk/NativeHandles.h"
#include "engine/webkitgtk/SchemeHandler.h"

#include <gtk/gtk.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;
using Engine::Backend::ResourcePathFor;

TEST(ResourcePath, OnlyPlainItemsBelowThePrefix) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"this://app/main.html", "/app/main.html"},
        {"this://app///main.html", "/app/main.html"},
        {"this://app//main.html", std::nullopt},
        {"this://app/sub/item.txt?x=1#part", "/app/sub/item.txt"},
        {"this://app/with%20space.css", "/app/with space.css"},
        {"this://app/", std::nullopt},
        {"this://app/../etc/passwd", std::nullopt},
        {"this://app/sub/../main.html", std::nullopt},
        {"this://app/%2e%2e/secret", std::nullopt},
        {"this://app/./main.html", std::nullopt},
        {"this://app/sub//item.txt", std::nullopt},
        {"this://app/a%00b", std::nullopt},
        {"this://app/a\\..\\b", std::nullopt},
        {"this://other/main.html", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourcePathFor(c.uri, "/app/"), c.path) << c.uri;
}

using SchemeTest = GuiTest;

TEST_F(SchemeTest, ItemsAreServedWithTheirContentTypes) {
    OpenMain();
    struct Case {
        const char* item;
        const char* type;
    };
    const Case cases[] = {
        {"main.html", "text/html"},       {"style.css", "text/css"},
        {"script.js", "text/javascript"}, {"module.mjs", "text/javascript"},
        {"pixel.png", "image/png"},       {"sub/item.txt", "text/plain"},
    };
    for (const auto& c : cases) {
        const Value answer = Eval(std::string("const r = await fetch('") + c.item +
                                  "'); return r.status + ' ' + r.headers.get('content-type');");
        EXPECT_EQ(answer.ToString(), std::string("200 ") + c.type) << c.item;
    }
    // Module scripts and their imports load too.
    EXPECT_EQ(Eval("return window.moduleValue;"), Value::String("loaded from a module"));
    EXPECT_EQ(Eval("return (await (await fetch('this://app///sub/item.txt')).text()).trim();"),
              Value::String("plain text item"));
    // A template is served under its name without ".in", filled from the build.
    EXPECT_EQ(Eval("const r = await fetch('sub/configured.txt'); return r.status + ' ' + "
                   "(await r.text()).trim();"),
              Value::String("200 configured for 2.0.0.0"));
    EXPECT_EQ(Eval("return (await fetch('sub/configured.txt.in')).status;"), Value::Int(404));
}

TEST_F(SchemeTest, NothingOutsideTheBundleIsServed) {
    OpenMain();
    const char* missing[] = {"missing.html", "this://app/../../etc/passwd",
                             "this://app/%2e%2e/%2e%2e/etc/passwd", "this://app/sub/../../x"};
    for (const char* item : missing)
        EXPECT_EQ(Eval(std::string("return (await fetch('") + item + "')).status;"),
                  Value::Int(404))
            << item;
    EXPECT_EQ(Eval("try { await fetch('file:///etc/passwd'); return 'fetched'; } "
                   "catch (e) { return 'refused'; }"),
              Value::String("refused"));
}

TEST_F(SchemeTest, TheViewNeverLeavesTheApp) {
    std::vector<std::string> launched;
    Engine::SetUriLauncher([&](const std::string& uri) {
        launched.push_back(uri);
        return true;
    });
    OpenMain();
    const std::string home = main->Uri();
    ASSERT_EQ(home, "this://app/main.html");
    for (const char* link : {"web", "mail", "file"})
        Eval(std::string("document.getElementById('") + link + "').click();");
    Eval("window.location.href = 'https://example.org/by-script';");
    PumpUntil([&] { return launched.size() >= 3; }, std::chrono::seconds(5));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(main->Uri(), home);
    EXPECT_EQ(launched,
              (std::vector<std::string>{"https://example.org/page", "mailto:someone@example.org",
                                        "https://example.org/by-script"}));
    // A link within the app is followed.
    const int readyBefore = readyCount;
    Eval("document.getElementById('inside').click();");
    EXPECT_TRUE(PumpUntil([&] { return readyCount > readyBefore; }));
    EXPECT_EQ(main->Uri(), "this://app/other.html");
    Engine::SetUriLauncher(nullptr);
}

// A reload or a step back would throw the document's state away: neither navigates, whoever asks.
TEST_F(SchemeTest, NoReloadAndNoWayBack) {
    OpenMain();
    int readyBefore = readyCount;
    Eval("document.getElementById('inside').click();");
    ASSERT_TRUE(PumpUntil([&] { return readyCount > readyBefore; }));
    Eval("window.state = 'kept';");
    readyBefore = readyCount;
    for (const char* step : {"location.reload();", "history.back();", "history.go(0);"}) {
        Eval(step);
        PumpFor(std::chrono::milliseconds(500));
        EXPECT_EQ(readyCount, readyBefore) << step;
        EXPECT_EQ(main->Uri(), "this://app/other.html") << step;
        EXPECT_EQ(Eval("return window.state;"), Value::String("kept")) << step;
    }
}

TEST_F(SchemeTest, TheTitleComesFromTheDocument) {
    OpenMain();
    SaveScreenshot("main-window");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Engine::Backend::NativeWindow(*main))),
                 "Engine Test");
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(Engine::Backend::NativeWindow(*main)), &width, &height);
    EXPECT_EQ(width, 490);
    EXPECT_EQ(height, 470);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(Engine::Backend::NativeWindow(*main))));
}

} // namespace
} // namespace Tarnwick::Testing
