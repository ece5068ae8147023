/*
 * Reaches the main window's document through MainWindowHandle, raising at each missing step
 * instead of returning nothing.
 */
#include "app/MainDocument.h"

#include "app/AppState.h"
#include "app/engine/Window.h"
#include "support/Guarded.h"

namespace Tarnwick {

Engine::Element MainDocumentRoot() {
    if (MainWindowHandle == nullptr)
        Raise("Could not retrieve Sciter frame handle.");
    std::optional<Engine::Element> root = MainWindowHandle->Root();
    if (!root)
        Raise("Could not attach to DOM.");
    return std::move(*root);
}

// Takes any selector; `name` is used only in the error text.
Engine::Element FindInDom(const Engine::Element& root, const std::string& selector,
                          const std::string& name) {
    std::optional<Engine::Element> element = root.SelectFirst(selector);
    if (!element)
        Raise("Could not find \"" + name + "\" in DOM.");
    return std::move(*element);
}

} // namespace Tarnwick
