#include "GuiSession.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Tarnwick::Testing {
namespace {

// Starts a program that dies with this process.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display = "",
            const std::string& log = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        const int logFd = log.empty() ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (logFd >= 0)
            dup2(logFd, STDERR_FILENO);
        else if (!getenv("TARNWICK_GUI_TEST_VERBOSE"))
            dup2(devNull, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

bool WindowManagerRunning(const std::string& display) {
    gchar* output = nullptr;
    gint status = 0;
    const gchar* argv[] = {
        "xprop", "-display", display.c_str(), "-root", "_NET_SUPPORTING_WM_CHECK", nullptr};
    const bool ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &output, nullptr, &status, nullptr);
    const bool running =
        ran && status == 0 && output && std::string(output).find("window id") != std::string::npos;
    g_free(output);
    return running;
}

void Stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

VirtualDisplay::VirtualDisplay(bool withWindowManager) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    // -noreset: a server that resets when its last client leaves hangs up on a client that
    // connects meanwhile (GTK then finds no display).
    server = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-noreset", "-screen", "0",
                    "1280x1024x24", "-nolisten", "tcp"});
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    name = ":" + number;
    if (withWindowManager) {
        // openbox now and then gives up at start; start it again then, and say why if it never
        // comes up.
        const std::string log = "/tmp/tarnwick-openbox-" + std::to_string(getpid()) + ".log";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        windowManager = Spawn({"openbox", "--sm-disable"}, name, log);
        while (!WindowManagerRunning(name)) {
            if (waitpid(windowManager, nullptr, WNOHANG) == windowManager)
                windowManager = Spawn({"openbox", "--sm-disable"}, name, log);
            if (std::chrono::steady_clock::now() > deadline) {
                gchar* text = nullptr;
                g_file_get_contents(log.c_str(), &text, nullptr, nullptr);
                const std::string messages = text ? text : "";
                g_free(text);
                unlink(log.c_str());
                throw std::runtime_error("openbox did not start on " + name + ": " + messages);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        unlink(log.c_str());
    }
}

VirtualDisplay::~VirtualDisplay() {
    Stop(windowManager);
    Stop(server);
}

void VirtualDisplay::MakeCurrent() const {
    setenv("DISPLAY", name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GTK_A11Y", "none", 1);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A ticking source keeps the iteration from sleeping past the deadline.
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

void PumpFor(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

void SaveScreenshot(const std::string& name) {
    const char* folder = getenv("TARNWICK_GUI_SCREENSHOTS");
    if (!folder)
        return;
    PumpFor(std::chrono::seconds(3)); // let the views paint (slow on a busy machine)
    const std::string file = std::string(folder) + "/" + name + ".png";
    const gchar* argv[] = {"import", "-window", "root", file.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
}

void GuiTest::SetUp() {
    StartEngine(false);
}

void GuiTestWithWindowManager::SetUp() {
    StartEngine(true);
}

void GuiTest::StartEngine(bool withWindowManager) {
    // The engine starts once per process and its main loop runs once: one GUI test per process,
    // as ctest runs them.
    static bool started = false;
    ASSERT_FALSE(started) << "run GUI tests one per process (ctest does; or --gtest_filter)";
    started = true;
    display = std::make_unique<VirtualDisplay>(withWindowManager);
    display->MakeCurrent();
    const auto error = Engine::Start("/tests/");
    ASSERT_FALSE(error.has_value()) << *error;
}

Engine::Window& GuiTest::OpenMain(const std::string& document) {
    main = &Engine::Window::CreateMain(
        [this](const std::string& name,
               const std::vector<Engine::Value>& args) -> std::optional<Engine::Value> {
            if (extraHandler)
                if (auto answer = extraHandler(name, args))
                    return answer;
            if (name == "ready" && args.empty()) {
                ++readyCount;
                return Engine::Value();
            }
            if (name == "echo" && args.size() == 1)
                return args[0];
            if (name == "keep" && args.size() == 1) {
                keptFunction = args[0].AsFunction();
                return Engine::Value::Bool(keptFunction != nullptr);
            }
            if (name == "fail" && args.size() == 1)
                throw args[0].ToString();
            if (name == "record") {
                calls.push_back({name, args});
                return Engine::Value::Int(static_cast<int>(calls.size()));
            }
            return std::nullopt;
        });
    main->Load("this://app/" + document);
    main->Show();
    const int readyBefore = readyCount;
    EXPECT_TRUE(PumpUntil([&] { return readyCount > readyBefore; })) << "document never ready";
    return *main;
}

Engine::Value GuiTest::Eval(const std::string& script) {
    return main->Evaluate(script);
}

} // namespace Tarnwick::Testing
