#pragma once

#include "app/engine/Element.h"

#include <string>

namespace Tarnwick {

// The common way native code reaches the main window's form: the document's root through
// MainWindowHandle (raises "Could not retrieve Sciter frame handle." without a main window and
// "Could not attach to DOM." without a document), then the first element matching a selector.
Engine::Element MainDocumentRoot();

// The first element below `root` that matches `selector`; raises
// "Could not find \"<name>\" in DOM." when there is none.
Engine::Element FindInDom(const Engine::Element& root, const std::string& selector,
                          const std::string& name);

} // namespace Tarnwick
