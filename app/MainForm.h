#pragma once

#include "engine/Element.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The one way native code reaches the main window's document: the controls it reads and fills,
// each with the name its "not found" text uses.
namespace Tarnwick::App::MainForm {

struct Control {
    const char* selector;
    const char* name;
};

inline constexpr Control SaveOnExitSwitch{"#is_save_on_exit .toggle_switch", "is_save_on_exit"};
inline constexpr Control FirstSnapSwitch{"#is_first_snap_immediate .toggle_switch",
                                         "is_first_snap_immediate"};
inline constexpr Control NumSnapsInput{"#num_snaps > input", "num_snaps"};
inline constexpr Control SnapsIntervalInput{"#snaps_interval > input", "snaps_interval"};
inline constexpr Control SnapsTimeoutInput{"#snaps_timeout > input", "snaps_timeout"};
inline constexpr Control VboxPathInput{"#vbox_path > input", "vbox_path"};
// The hidden input that remembers the chosen machine's name.
inline constexpr Control VmNameInput{"#vm_name > input", "vm_name"};
// The machine list; its rows carry the 1-based position of their machine (0: the "No machines
// found" row) and the chosen one is marked selected.
inline constexpr Control VmNameList{"#vm_name > [role=\"listbox\"]", "vm_name"};
inline constexpr Control VmNameSelected{"#vm_name > [role=\"listbox\"] > [aria-selected=\"true\"]",
                                        "vm_name"};
inline constexpr Control SnapsPrefixInput{"#snaps_prefix > input", "snaps_prefix"};
inline constexpr Control KeepNewestSwitch{"#is_keep_newest .toggle_switch", "is_keep_newest"};
inline constexpr Control KeepNewestInput{"#keep_newest > input", "keep_newest"};
inline constexpr Control NotifySeriesEndSwitch{"#is_notify_series_end .toggle_switch",
                                               "is_notify_series_end"};
inline constexpr Control DescribeSnapshotsSwitch{"#is_describe_snapshots .toggle_switch",
                                                 "is_describe_snapshots"};
inline constexpr Control TakeLiveSwitch{"#is_take_live .toggle_switch", "is_take_live"};
inline constexpr Control ContinueNumberingSwitch{"#is_continue_numbering .toggle_switch",
                                                 "is_continue_numbering"};
inline constexpr Control RetryBusySwitch{"#is_retry_busy .toggle_switch", "is_retry_busy"};
inline constexpr Control FullVersionLine{"#inf_full_version", "inf_full_version"};
inline constexpr Control ReleaseDateLine{"#inf_release_date", "inf_release_date"};
inline constexpr Control CopyrightLine{"#inf_copyright", "inf_copyright"};
inline constexpr Control EngineVersionLine{"#inf_engine_version", "inf_engine_version"};

// The document's root element; raises "Could not retrieve Sciter frame handle." without a main
// window and "Could not attach to DOM." without a document.
Engine::Element Root();

// The first element below `root` that matches the control's selector; raises
// "Could not find \"<name>\" in DOM." when there is none.
Engine::Element Find(const Engine::Element& root, const Control& control);

// An operation on a control, for Apply.
struct ControlStep {
    Control control;
    Engine::ElementStep::Operation operation = Engine::ElementStep::Operation::GetValue;
    Engine::Value argument;
};

// The steps on the controls below `root` in order, in one call into the document; their answers
// (as Engine::Element::Apply gives them). Raises "Could not find \"<name>\" in DOM." for the
// first control missing; the steps before it are done.
std::vector<Engine::Value> Apply(const Engine::Element& root,
                                 const std::vector<ControlStep>& steps);

// Whether the control (a switch) is checked; nullopt when there is no main window, no document
// or no such control. UI thread only.
std::optional<bool> SwitchState(const Control& control);

// Replaces the rows of the machine list with `rowsMarkup` (which marks the selected row); false
// when there is no main window, no document or no list. UI thread only.
bool FillMachineDropDown(const std::string& rowsMarkup);

} // namespace Tarnwick::App::MainForm
