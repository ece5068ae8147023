#include "engine/Engine.h"

#include "engine/webview2/ComCallback.h"
#include "engine/webview2/EngineContext.h"
#include "engine/webview2/EnvironmentOptions.h"
#include "engine/webview2/NestedWait.h"
#include "engine/webview2/RuntimeLoader.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/UiThreadQueue.h"
#include "support/AppDataPath.h"
#include "support/ErrorIds.h"
#include "support/ErrorReporter.h"

#include <atomic>
#include <cstdio>
#include <shellapi.h>
#include <shobjidl.h>
#include <stdexcept>
#include <thread>

namespace Tarnwick::Engine {
namespace {

std::atomic<bool> stopped{false};
std::atomic<int> exitCode{0};
DWORD uiThreadId = 0;
std::thread::id uiThread;
std::string bundlePrefix;
UriLauncher uriLauncher;
ICoreWebView2Environment* environment = nullptr;
std::function<void(const std::string&)> fatalFailureBox;
std::string runtimeVersion;

constexpr const char* runtimeDownload = "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string NoRuntimeText(HRESULT result) {
    return std::string("Tarnwick needs the Microsoft Edge WebView2 Runtime to show its window, but "
                       "it is not installed on this computer (or it is older than version ") +
           Backend::WideToUtf8(Backend::MinimumRuntimeVersion) +
           ").\n\nInstall the Evergreen WebView2 Runtime from " + runtimeDownload +
           " and start Tarnwick again.\n\n" + Backend::DescribeHresult(result);
}

// The runtime's "not found" answers, as the loader gives them.
bool MeansNoRuntime(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
           result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED) ||
           result == HRESULT_FROM_WIN32(ERROR_OLD_WIN_VERSION);
}

// Reports the failure and hands its text (in the program's narrow encoding) back from Start.
std::optional<std::string> StartFailure(const std::string& text) {
    Backend::ReportFatalFailure(text, 1);
    return Backend::Utf8ToNarrow(text);
}

std::optional<std::string> CreateEnvironment(const Backend::RuntimeLoader& runtime) {
    PathString dataFolder;
    if (!GetAppDataPath(dataFolder, true, true))
        return StartFailure("Tarnwick's data folder (for the WebView2 user data) could not be "
                            "created.");
    // The web view's own files: under the app-data folder, never beside the executable.
    const std::wstring userData = dataFolder + L"WebView2";

    struct Creation {
        bool done = false;
        HRESULT result = E_FAIL;
        Backend::ComPtr<ICoreWebView2Environment> environment;
    };
    const auto creation = std::make_shared<Creation>();
    const auto completed =
        Backend::ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                             ICoreWebView2Environment*>::
            Make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                 [creation](HRESULT outcome, ICoreWebView2Environment* created) {
                     creation->result = outcome;
                     creation->environment =
                         Backend::ComPtr<ICoreWebView2Environment>::Retain(created);
                     creation->done = true;
                     return S_OK;
                 });
    const auto options = Backend::MakeEnvironmentOptions();
    HRESULT result = runtime.CreateEnvironment(userData, options.Get(), completed.Get());
    if (SUCCEEDED(result)) {
        try {
            Backend::WaitUntil([&creation] { return creation->done; });
            result = creation->result;
        } catch (const std::runtime_error&) {
            result = E_ABORT;
        }
    }
    if (FAILED(result) || !creation->environment)
        return StartFailure(
            MeansNoRuntime(result)
                ? NoRuntimeText(result)
                : "The WebView2 environment that draws Tarnwick's window could "
                  "not be created.\n\n" +
                      Backend::DescribeHresult(FAILED(result) ? result : E_POINTER));
    // Kept for the rest of the process, as the runtime it started is.
    environment = creation->environment.Get();
    environment->AddRef();
    return std::nullopt;
}

bool OpenWithDefaultHandler(const std::string& uri) {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Backend::Utf8ToWide(Backend::NarrowToUtf8(uri)).c_str(),
                        nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

bool IsLaunchable(const std::string& uri) {
    std::string scheme = uri.substr(0, uri.find(':'));
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return uri.find(':') != std::string::npos &&
           (scheme == "http" || scheme == "https" || scheme == "mailto");
}

} // namespace

std::optional<std::string> Start(const std::string& prefix, const std::string& applicationId) {
    uiThread = std::this_thread::get_id();
    uiThreadId = ::GetCurrentThreadId();
    bundlePrefix = prefix;
    if (bundlePrefix.empty() || bundlePrefix.back() != '/')
        bundlePrefix += '/';
    // The taskbar groups the windows under the application's own id.
    if (!applicationId.empty())
        ::SetCurrentProcessExplicitAppUserModelID(Backend::Utf8ToWide(applicationId).c_str());
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return StartFailure("COM could not be initialised for Tarnwick's window.\n\n" +
                            Backend::DescribeHresult(com));
    Backend::OpenUiThreadQueue();

    std::string problem;
    static std::optional<Backend::RuntimeLoader> runtime = Backend::RuntimeLoader::Load(problem);
    if (!runtime)
        return StartFailure(problem +
                            "\n\nReinstall Tarnwick: the file belongs beside tarnwick.exe.");
    HRESULT versionResult = S_OK;
    const std::optional<std::wstring> version = runtime->InstalledRuntimeVersion(versionResult);
    if (version)
        runtimeVersion = Backend::WideToUtf8(*version);
    else
        return StartFailure(NoRuntimeText(
            FAILED(versionResult) ? versionResult : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    return CreateEnvironment(*runtime);
}

int RunMainLoop() {
    if (!stopped) {
        MSG message{};
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    stopped = true;
    return exitCode;
}

void Quit() {
    stopped = true;
    // Ends the main loop, and wakes nested waits so that they see the stop.
    if (uiThreadId != 0)
        ::PostThreadMessageW(uiThreadId, WM_QUIT, 0, 0);
}

bool HasStopped() {
    return stopped;
}

std::string EngineDescription() {
    return Backend::Utf8ToNarrow(
        "Microsoft Edge WebView2 Runtime " +
        (runtimeVersion.empty() ? std::string("(version unknown)") : runtimeVersion));
}

void SetUriLauncher(UriLauncher launcher) {
    uriLauncher = std::move(launcher);
}

bool LaunchUri(const std::string& uri) {
    if (uriLauncher)
        return uriLauncher(uri);
    // Only the user's browser and mail program; never a file or another program.
    return IsLaunchable(uri) && OpenWithDefaultHandler(uri);
}

namespace Backend {

ICoreWebView2Environment* Environment() {
    return environment;
}

const std::string& BundlePrefix() {
    return bundlePrefix;
}

bool OnUiThread() {
    return std::this_thread::get_id() == uiThread;
}

void ReportFatalFailure(const std::string& text, int code) {
    exitCode = code;
    // The log first: it is kept whatever happens to the box.
    ReportError(ErrorId::WindowEngineUnavailable, Utf8ToNarrow(text));
    if (fatalFailureBox) {
        fatalFailureBox(text);
        return;
    }
    ::MessageBoxW(nullptr, Utf8ToWide(text).c_str(), L"Tarnwick",
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
}

void SetFatalFailureBox(std::function<void(const std::string& text)> box) {
    fatalFailureBox = std::move(box);
}

std::string DescribeHresult(HRESULT result) {
    LPWSTR text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : L"";
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return (message.empty() ? std::string("Error") : WideToUtf8(message)) + " (" + code + ").";
}

} // namespace Backend

} // namespace Tarnwick::Engine
