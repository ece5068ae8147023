#pragma once

#include <cstdint>
#include <string_view>

namespace Tarnwick {

// A guarded operation as Error.log names it: its error ID and its qualified name. Users search
// their logs for these names, so they stay as they were written first, whatever the code that
// runs the operation is called today. Every ID and name lives in this one table.
struct GuardedOperation {
    std::int32_t id;
    std::string_view name;
};

namespace Operation {
// Versions.
inline constexpr GuardedOperation GetFullVersion{2, "Tarnwick::Version::Version::GetFullVersion"};
inline constexpr GuardedOperation SetVersion{3, "Tarnwick::Version::Version::SetVersion"};
inline constexpr GuardedOperation GetCurrentAppVersion{4,
                                                       "Tarnwick::Version::GetCurrentAppVersion"};
// The settings record.
inline constexpr GuardedOperation SetAppVersion{7, "Tarnwick::AppConfig::AppConfig::SetAppVersion"};
inline constexpr GuardedOperation SetConfigVersion{
    9, "Tarnwick::AppConfig::AppConfig::SetConfigVersion"};
inline constexpr GuardedOperation SetVboxPath{15, "Tarnwick::AppConfig::AppConfig::SetVboxPath"};
inline constexpr GuardedOperation SetVmName{16, "Tarnwick::AppConfig::AppConfig::SetVmName"};
inline constexpr GuardedOperation SetSnapsPrefix{17,
                                                 "Tarnwick::AppConfig::AppConfig::SetSnapsPrefix"};
// Writing the settings file.
inline constexpr GuardedOperation AppendBoolSettingsNode{18,
                                                         "Tarnwick::AppConfig::AppendSettingsNode"};
inline constexpr GuardedOperation AppendIntegerSettingsNode{
    19, "Tarnwick::AppConfig::AppendSettingsNode"};
inline constexpr GuardedOperation AppendTextSettingsNode{21,
                                                         "Tarnwick::AppConfig::AppendSettingsNode"};
inline constexpr GuardedOperation AppendAllocateAttribute{
    22, "Tarnwick::AppConfig::AppendAllocateAttribute"};
// Where the program's files live.
inline constexpr GuardedOperation GetAppDataPath{23, "Tarnwick::AppConfig::GetAppDataPath"};
// The main window's form and About panel.
inline constexpr GuardedOperation PopulateFormValues{24, "Tarnwick::AppConfig::PopulateFormValues"};
inline constexpr GuardedOperation PopulateAboutWindow{24, "Tarnwick::Version::PopulateAboutWindow"};
// Reading the settings file.
inline constexpr GuardedOperation ReadAppConfig{25, "Tarnwick::AppConfig::ReadAppConfig"};
inline constexpr GuardedOperation RetrieveBoolSettingValue{
    26, "Tarnwick::AppConfig::RetrieveSettingValue"};
inline constexpr GuardedOperation RetrieveIntegerSettingValue{
    27, "Tarnwick::AppConfig::RetrieveSettingValue"};
inline constexpr GuardedOperation RetrieveTextSettingValue{
    29, "Tarnwick::AppConfig::RetrieveSettingValue"};
inline constexpr GuardedOperation RetrieveVersionValue{30,
                                                       "Tarnwick::AppConfig::RetrieveVersionValue"};
inline constexpr GuardedOperation SaveFormValues{31, "Tarnwick::AppConfig::SaveFormValues"};
inline constexpr GuardedOperation UpdateBoolSettingsNodeValue{
    32, "Tarnwick::AppConfig::UpdateSettingsNodeValue"};
inline constexpr GuardedOperation UpdateIntegerSettingsNodeValue{
    33, "Tarnwick::AppConfig::UpdateSettingsNodeValue"};
inline constexpr GuardedOperation UpdateTextSettingsNodeValue{
    35, "Tarnwick::AppConfig::UpdateSettingsNodeValue"};
inline constexpr GuardedOperation WriteAppConfig{36, "Tarnwick::AppConfig::WriteAppConfig"};
inline constexpr GuardedOperation WriteNewAppConfig{37, "Tarnwick::AppConfig::WriteNewAppConfig"};
inline constexpr GuardedOperation XmlGetFirstChildWithAttr{
    38, "Tarnwick::AppConfig::XmlGetFirstChildWithAttr"};
inline constexpr GuardedOperation XmlGetNumChildren{39, "Tarnwick::AppConfig::XmlGetNumChildren"};
// The child process runner.
inline constexpr GuardedOperation CloseChildProcess{40,
                                                    "Tarnwick::ChildProcess::ChildProcess::Close"};
inline constexpr GuardedOperation CreateChildProc{
    43, "Tarnwick::ChildProcess::ChildProcess::CreateChildProc"};
inline constexpr GuardedOperation CreateStdOutPipe{
    44, "Tarnwick::ChildProcess::ChildProcess::CreateStdOutPipe"};
inline constexpr GuardedOperation ExecuteProc{45,
                                              "Tarnwick::ChildProcess::ChildProcess::ExecuteProc"};
inline constexpr GuardedOperation GetProcExitCode{
    46, "Tarnwick::ChildProcess::ChildProcess::GetProcExitCode"};
inline constexpr GuardedOperation GetOutput{47, "Tarnwick::ChildProcess::ChildProcess::GetOutput"};
inline constexpr GuardedOperation ReadFromPipe{
    48, "Tarnwick::ChildProcess::ChildProcess::ReadFromPipe"};
// Utilities.
inline constexpr GuardedOperation CreateFullDirectory{50, "Tarnwick::CreateFullDirectory"};
inline constexpr GuardedOperation ReplaceAllSubstrings{51, "Tarnwick::ReplaceAllSubstrings"};
inline constexpr GuardedOperation SplitStrings{52, "Tarnwick::SplitStrings"};
// Asynchronous native calls.
inline constexpr GuardedOperation CallNativeFunction{53, "Tarnwick::NativeAsync::CallFunction"};
inline constexpr GuardedOperation GetTakeSnapshotParams{
    54, "Tarnwick::VmControl::GetTakeSnapshotParams"};
inline constexpr GuardedOperation GetUpdateVmNamesParams{
    55, "Tarnwick::VmControl::GetUpdateVmNamesParams"};
// The snapshot commands of a series, run as blocking operations.
inline constexpr GuardedOperation ReadSnapshotTree{59, "Tarnwick::Vm::ReadSnapshotTree"};
inline constexpr GuardedOperation TakeSnapshot{60, "Tarnwick::Vm::TakeSnapshot"};
inline constexpr GuardedOperation DeleteSnapshot{61, "Tarnwick::Vm::DeleteSnapshot"};
// The builders of the window's calls around a series: the depth check and the delete of a
// snapshot the series no longer keeps.
inline constexpr GuardedOperation GetReadSnapshotDepthParams{
    62, "Tarnwick::VmControl::GetReadSnapshotDepthParams"};
inline constexpr GuardedOperation GetDeleteSnapshotParams{
    63, "Tarnwick::VmControl::GetDeleteSnapshotParams"};
// The builder of the window's question whether a failed take or delete is tried again.
inline constexpr GuardedOperation GetBusyRetryParams{65, "Tarnwick::VmControl::GetBusyRetryParams"};
} // namespace Operation

// Failures that no single guarded operation reports.
namespace ErrorId {
inline constexpr std::int32_t WorkerFailure = 56;
inline constexpr std::int32_t MachineListNotPlaced = 57;
inline constexpr std::int32_t WorkersStillRunning = 58;
// The window cannot be shown at all (no web engine, or it failed to start).
inline constexpr std::int32_t WindowEngineUnavailable = 64;
// An event of the window's engine could not be handled (it threw).
inline constexpr std::int32_t WindowEventFailed = 66;
// The window's page stopped (its render process ended) and was shown again.
inline constexpr std::int32_t WindowPageFailed = 67;
// A run found its machine held by another run for longer than it waits.
inline constexpr std::int32_t MachineLocked = 68;
// A schedule could not be made, changed or run (its file, its job, its record).
inline constexpr std::int32_t ScheduleFailed = 69;
} // namespace ErrorId

} // namespace Tarnwick
