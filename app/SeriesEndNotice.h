#pragma once

#include "engine/Value.h"
#include "engine/Window.h"

#include <memory>

namespace Tarnwick::App {

// The main window as the end of a series sees it: whether the user is looking at it, and how it
// tells a user who is not. AppMain installs the real one when it creates the main window; tests
// install their own. UI thread only.
class NotifyingWindow {
public:
    virtual ~NotifyingWindow() = default;
    virtual bool HasFocus() = 0;
    virtual void Notify(const Engine::Notification& notification) = 0;
};

void SetNotifyingWindow(std::shared_ptr<NotifyingWindow> window);

// The main document's word that a series has ended (tisNotifySeriesEnd): tells the user with a
// desktop notification titled "Tarnwick" saying `body` (urgent for a failure) when "Notify When
// a Series Ends" is on and the main window does not have the focus. True when it was sent.
bool NotifySeriesEnd(const Engine::Value& body, const Engine::Value& isFailure);

} // namespace Tarnwick::App
