#pragma once

// A main window made as the engine makes it, over the WebView2 double: its page created through
// the page factory, its document loaded, calls from the document posted as the bridge posts
// them, and the reports and fatal boxes it shows recorded.

#include "WebView2Double.h"
#include "common/ErrorLog.h"
#include "engine/Engine.h"
#include "engine/webview2/EngineContext.h"
#include "engine/webview2/UiThreadQueue.h"
#include "engine/webview2/WindowState.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace Tarnwick::Testing {

class WindowFixture : public ::testing::Test {
protected:
    using WindowState = Engine::Backend::WindowState;
    using Access = Engine::Backend::Access;
    using Value = Engine::Value;

    void SetUp() override {
        Engine::Backend::OpenUiThreadQueue();
        Engine::Backend::SetFatalFailureBox(
            [this](const std::string& text) { fatalBoxes.push_back(text); });
        handler = std::make_shared<Engine::ScriptCallHandler>(
            [this](const std::string& name,
                   const std::vector<Value>& args) -> std::optional<Value> {
                calls.push_back(name);
                if (name == "tisEcho" && args.size() == 1)
                    return args[0];
                if (name == "tisFail")
                    throw std::runtime_error("It \"failed\".");
                // An answer that reads the document: the main window's own calls into its page.
                if (name == "tisReadHeading") {
                    auto root = window->Root();
                    if (!root)
                        throw std::runtime_error("no root");
                    return Value::String(root->GetText());
                }
                return std::nullopt;
            });
        state = WindowState::Create(handler, std::nullopt, 490, 470);
        ASSERT_TRUE(state->IsOpen()) << "no page was made";
        view = runtime.LastView();
        window = &Access::RegisterWindow(state);
    }

    void TearDown() override { Engine::Backend::SetFatalFailureBox(nullptr); }

    // Loads `uri` in `target` and waits until its document stands.
    void Load(WindowState& target, DoubleView& targetView,
              const std::string& uri = "this://app/main.html") {
        const int before = targetView.documentsMade;
        target.Navigate(uri);
        ASSERT_TRUE(runtime.PumpUntil([&] {
            return targetView.documentsMade > before && targetView.Document()->uri == uri;
        })) << uri
            << " was not loaded";
        runtime.Settle();
    }
    void LoadMain() { Load(*state, *view); }

    // A dialogue over the main window with its document loaded.
    std::pair<std::shared_ptr<WindowState>, DoubleView*> OpenDialogue() {
        WindowState::DialogSetup setup{state, std::nullopt, nullptr};
        auto dialogue = WindowState::Create(handler, std::move(setup), 360, 360);
        DoubleView* dialogueView = runtime.LastView();
        state->openDialog = &Access::RegisterWindow(dialogue);
        state->frame->Show();
        dialogue->frame->Show();
        Load(*dialogue, *dialogueView, "this://app/dialogue.html");
        return {dialogue, dialogueView};
    }

    // The document of `target` calls view.<name>(args) as the bridge does; the reply it
    // received ("no reply" when none came).
    std::string Call(DoubleView& target, const std::string& name, const std::string& argsJson,
                     int callId = 1) {
        const std::size_t before = target.Document() ? target.Document()->received.size() : 0;
        target.PostFromDocument("{\"call\":" + std::to_string(callId) + R"(,"message":{"name":")" +
                                name + R"(","args":)" + argsJson + "}}");
        runtime.PumpUntil(
            [&] { return target.Document() && target.Document()->received.size() > before; });
        return target.Document() && target.Document()->received.size() > before
                   ? target.Document()->received.back()
                   : "no reply";
    }

    static int ScriptsContaining(const DoubleView& target, const std::string& text) {
        int count = 0;
        for (const std::string& script : target.scriptsRun)
            count += script.find(text) != std::string::npos;
        return count;
    }

    WebView2Double runtime;
    std::shared_ptr<Engine::ScriptCallHandler> handler;
    std::shared_ptr<WindowState> state;
    DoubleView* view = nullptr;
    Engine::Window* window = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> fatalBoxes;
};

} // namespace Tarnwick::Testing
