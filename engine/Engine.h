#pragma once

#include <functional>
#include <optional>
#include <string>

// The UI engine layer: top-level windows showing HTML documents served from a resource bundle
// compiled into the executable, whatever backend draws them. Everything here runs on the UI
// thread (the thread that called Start) unless a comment says otherwise.
namespace Tarnwick::Engine {

// Initialises the backend (its toolkit and the one web context) and serves this://app/<path>
// from the resource bundle registered under `bundlePrefix` (e.g. "/app/"; the bundle is linked
// in with tarnwick_add_resource_bundle). With an `applicationId` (reverse-DNS, as the desktop
// entry and the icon are named) the windows carry it, so the desktop matches them to their entry
// and shows the application's icon.
// Returns nothing on success, otherwise a text for the user (no display, for example); the
// caller prints it to stderr and exits with -1. Call once per process.
std::optional<std::string> Start(const std::string& bundlePrefix = "/app/",
                                 const std::string& applicationId = "");

// Runs the main loop until the main window has closed (or Quit is called); returns the exit
// code, 0. After it has returned the engine counts as stopped: nested waits give up, executor
// requests are no longer run, and nothing is shown any more. Runs once per process.
int RunMainLoop();

// Ends the main loop as closing the main window does (for tests and fatal paths).
void Quit();

// True once the main loop has ended (or Quit was called). Any thread may ask.
bool HasStopped();

// The web engine that draws the windows, with its version (for the Information panel).
std::string EngineDescription();

// Opens a URI with the user's default handler (links to http, https and mailto, view.launch).
// Replaceable so that tests can see what would have been opened; returns whether it was opened.
using UriLauncher = std::function<bool(const std::string& uri)>;
void SetUriLauncher(UriLauncher launcher);
bool LaunchUri(const std::string& uri);

} // namespace Tarnwick::Engine
