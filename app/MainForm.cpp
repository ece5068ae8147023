#include "app/MainForm.h"

#include "app/MainWindow.h"
#include "engine/Window.h"
#include "support/Guarded.h"

namespace Tarnwick::App::MainForm {

Engine::Element Root() {
    MainWindow* mainWindow = MainWindow::Current();
    if (mainWindow == nullptr)
        Raise("Could not retrieve Sciter frame handle.");
    std::optional<Engine::Element> root = mainWindow->GetWindow().Root();
    if (!root)
        Raise("Could not attach to DOM.");
    return std::move(*root);
}

Engine::Element Find(const Engine::Element& root, const Control& control) {
    std::optional<Engine::Element> element = root.SelectFirst(control.selector);
    if (!element)
        Raise(std::string("Could not find \"") + control.name + "\" in DOM.");
    return std::move(*element);
}

bool FillMachineDropDown(const std::string& rowsMarkup) {
    MainWindow* mainWindow = MainWindow::Current();
    if (mainWindow == nullptr)
        return false;
    const std::optional<Engine::Element> root = mainWindow->GetWindow().Root();
    if (!root)
        return false;
    const std::optional<Engine::Element> list = root->SelectFirst(VmNameList.selector);
    if (!list)
        return false;
    list->SetInnerHtml(rowsMarkup);
    return true;
}

} // namespace Tarnwick::App::MainForm
