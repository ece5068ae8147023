#pragma once

#include "engine/webview2/WebView2Api.h"

#include <string_view>

namespace Tarnwick::Engine::Backend {

// Whether a context-menu entry (by its unlocalized name, e.g. "copy") edits text: the entries a
// text field keeps.
bool IsEditingMenuItem(std::wstring_view name);

// The web view's own menu has no place in the app's windows (Back, Reload, Print, Inspect...): no
// menu at all outside text fields, only the editing entries in them.
void KeepOnlyEditingEntries(ICoreWebView2ContextMenuRequestedEventArgs* args);

} // namespace Tarnwick::Engine::Backend
