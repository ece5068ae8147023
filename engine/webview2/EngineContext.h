#pragma once

#include "engine/webview2/WebView2Api.h"

#include <functional>
#include <string>

// What the engine's parts share after Start: the one WebView2 environment and the served
// bundle. Engine-internal; nothing above the layer includes it.
namespace Tarnwick::Engine::Backend {

ICoreWebView2Environment* Environment();
const std::string& BundlePrefix();
// True on the thread that called Start.
bool OnUiThread();

// A failure that leaves Tarnwick without its window: the text goes to Error.log and into a
// native message box (which returns once the user has closed it). `exitCode` is what the main
// loop returns from then on.
void ReportFatalFailure(const std::string& text, int exitCode);
// Where ReportFatalFailure shows its text; tests put a recorder in place of the box.
void SetFatalFailureBox(std::function<void(const std::string& text)> box);

// "<system message> (0x80070002)" for an HRESULT.
std::string DescribeHresult(HRESULT result);

} // namespace Tarnwick::Engine::Backend
