/*
 * Reaches the main window's document through MainWindow::Current(). Root, Find and Apply raise at
 * a missing step, while SwitchState and FillMachineDropDown go through FindIfShown and answer
 * nullopt or false instead.
 */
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

std::vector<Engine::Value> Apply(const Engine::Element& root,
                                 const std::vector<ControlStep>& steps) {
    // Copies each control's selector, operation and argument into the engine's step type in the
    // same order, so answer k belongs to step k.
    std::vector<Engine::ElementStep> elementSteps;
    elementSteps.reserve(steps.size());
    for (const ControlStep& step : steps)
        elementSteps.push_back({step.control.selector, step.operation, step.argument});
    std::vector<Engine::Value> answers = root.Apply(elementSteps);
    // Fewer answers than steps means the document stopped at the first missing control. With 3
    // steps and 1 answer, steps[1] names it.
    if (answers.size() < steps.size())
        Raise(std::string("Could not find \"") + steps[answers.size()].control.name + "\" in DOM.");
    return answers;
}

namespace {
// Does the same lookup as Root and Find, but each missing step gives nullopt rather than raising.
std::optional<Engine::Element> FindIfShown(const Control& control) {
    MainWindow* mainWindow = MainWindow::Current();
    if (mainWindow == nullptr)
        return std::nullopt;
    const std::optional<Engine::Element> root = mainWindow->GetWindow().Root();
    if (!root)
        return std::nullopt;
    return root->SelectFirst(control.selector);
}
} // namespace

std::optional<bool> SwitchState(const Control& control) {
    const std::optional<Engine::Element> element = FindIfShown(control);
    if (!element)
        return std::nullopt;
    return element->IsChecked();
}

bool FillMachineDropDown(const std::string& rowsMarkup) {
    const std::optional<Engine::Element> list = FindIfShown(VmNameList);
    if (!list)
        return false;
    list->SetInnerHtml(rowsMarkup);
    return true;
}

} // namespace Tarnwick::App::MainForm
