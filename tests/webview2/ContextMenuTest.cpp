// Which entries of the web view's context menu a text field keeps.

#include "engine/webview2/ContextMenu.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using Engine::Backend::IsEditingMenuItem;

TEST(ContextMenu, ATextFieldKeepsOnlyTheEditingEntries) {
    for (const wchar_t* kept : {L"cut", L"copy", L"paste", L"pasteAsPlainText", L"selectAll"})
        EXPECT_TRUE(IsEditingMenuItem(kept)) << kept;
    // The browser's own entries, a spelling or emoji helper, separators and unknown names go.
    for (const wchar_t* dropped :
         {L"back", L"forward", L"reload", L"saveAs", L"print", L"inspectElement", L"createQrCode",
          L"share", L"emoji", L"spellCheck", L"undo", L"redo", L"openLinkInNewWindow",
          L"copyLinkLocation", L"separator", L"other", L"", L"Copy", L"copy ",
          // Names no WebView2 entry bears (another engine's): nothing to keep them for.
          L"pasteAndMatchStyle", L"delete"})
        EXPECT_FALSE(IsEditingMenuItem(dropped)) << dropped;
}

} // namespace
} // namespace Tarnwick::Testing
