#include "engine/webview2/ContextMenu.h"

#include "engine/webview2/ComPtr.h"

#include <memory>

namespace Tarnwick::Engine::Backend {
namespace {

struct CoTaskMemFree {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

bool IsEditingItem(ICoreWebView2ContextMenuItem* item) {
    LPWSTR name = nullptr;
    if (!item || FAILED(item->get_Name(&name)))
        return false;
    const std::unique_ptr<wchar_t, CoTaskMemFree> owned(name);
    return name && IsEditingMenuItem(name);
}

} // namespace

bool IsEditingMenuItem(std::wstring_view name) {
    // WebView2 names an entry by its English label in lower camel case
    // (ICoreWebView2ContextMenuItem get_Name): Edge's text fields offer "Cut", "Copy", "Paste",
    // "Paste as plain text" and "Select all" beside Undo, Redo, Emoji and the spelling entries.
    for (const std::wstring_view editing :
         {L"cut", L"copy", L"paste", L"pasteAsPlainText", L"selectAll"})
        if (name == editing)
            return true;
    return false;
}

void KeepOnlyEditingEntries(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    BOOL editable = FALSE;
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_ContextMenuTarget(target.Put())) || !target ||
        FAILED(target->get_IsEditable(&editable)) || !editable ||
        FAILED(args->get_MenuItems(items.Put())) || !items || FAILED(items->get_Count(&count))) {
        // Handled without a menu of the host's own: none shows.
        args->put_Handled(TRUE);
        return;
    }
    // From the end, so that removing keeps the indices still to visit.
    for (UINT32 index = count; index-- > 0;) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        if (FAILED(items->GetValueAtIndex(index, item.Put())) || !IsEditingItem(item.Get()))
            items->RemoveValueAtIndex(index);
    }
    if (FAILED(items->get_Count(&count)) || count == 0)
        args->put_Handled(TRUE);
}

} // namespace Tarnwick::Engine::Backend
