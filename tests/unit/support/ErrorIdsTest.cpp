// Error.log names every failed operation by its ID and qualified name; users search their logs
// for them. This pins the whole table as logs have always shown it.

#include "support/ErrorIds.h"

#include "common/ErrorLog.h"
#include "common/ReportingTest.h"
#include "support/Guarded.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

// Adds nothing to ReportingTest; the single test relies on its log being empty at the start so
// that entries line up with table rows.
class ErrorIdsTest : public ReportingTest {};

// Runs every operation through Guarded with a throwing body, then compares the resulting log, so
// the ID and the qualified name of each operation are pinned together.
TEST_F(ErrorIdsTest, EveryOperationLogsUnderItsIdAndName) {
    // Some rows share a name but differ in ID, for example the bool, integer and text variants of
    // AppendSettingsNode log as 18, 19 and 21, while ID 24 is shared by two operations with
    // different names.
    const struct {
        GuardedOperation operation;
        std::int32_t id;
        const char* name;
    } table[] = {
        {Operation::GetFullVersion, 2, "Tarnwick::Version::Version::GetFullVersion"},
        {Operation::SetVersion, 3, "Tarnwick::Version::Version::SetVersion"},
        {Operation::GetCurrentAppVersion, 4, "Tarnwick::Version::GetCurrentAppVersion"},
        {Operation::SetAppVersion, 7, "Tarnwick::AppConfig::AppConfig::SetAppVersion"},
        {Operation::SetConfigVersion, 9, "Tarnwick::AppConfig::AppConfig::SetConfigVersion"},
        {Operation::SetVboxPath, 15, "Tarnwick::AppConfig::AppConfig::SetVboxPath"},
        {Operation::SetVmName, 16, "Tarnwick::AppConfig::AppConfig::SetVmName"},
        {Operation::SetSnapsPrefix, 17, "Tarnwick::AppConfig::AppConfig::SetSnapsPrefix"},
        {Operation::AppendBoolSettingsNode, 18, "Tarnwick::AppConfig::AppendSettingsNode"},
        {Operation::AppendIntegerSettingsNode, 19, "Tarnwick::AppConfig::AppendSettingsNode"},
        {Operation::AppendTextSettingsNode, 21, "Tarnwick::AppConfig::AppendSettingsNode"},
        {Operation::AppendAllocateAttribute, 22, "Tarnwick::AppConfig::AppendAllocateAttribute"},
        {Operation::GetAppDataPath, 23, "Tarnwick::AppConfig::GetAppDataPath"},
        {Operation::PopulateFormValues, 24, "Tarnwick::AppConfig::PopulateFormValues"},
        {Operation::PopulateAboutWindow, 24, "Tarnwick::Version::PopulateAboutWindow"},
        {Operation::ReadAppConfig, 25, "Tarnwick::AppConfig::ReadAppConfig"},
        {Operation::RetrieveBoolSettingValue, 26, "Tarnwick::AppConfig::RetrieveSettingValue"},
        {Operation::RetrieveIntegerSettingValue, 27, "Tarnwick::AppConfig::RetrieveSettingValue"},
        {Operation::RetrieveTextSettingValue, 29, "Tarnwick::AppConfig::RetrieveSettingValue"},
        {Operation::RetrieveVersionValue, 30, "Tarnwick::AppConfig::RetrieveVersionValue"},
        {Operation::SaveFormValues, 31, "Tarnwick::AppConfig::SaveFormValues"},
        {Operation::UpdateBoolSettingsNodeValue, 32,
         "Tarnwick::AppConfig::UpdateSettingsNodeValue"},
        {Operation::UpdateIntegerSettingsNodeValue, 33,
         "Tarnwick::AppConfig::UpdateSettingsNodeValue"},
        {Operation::UpdateTextSettingsNodeValue, 35,
         "Tarnwick::AppConfig::UpdateSettingsNodeValue"},
        {Operation::WriteAppConfig, 36, "Tarnwick::AppConfig::WriteAppConfig"},
        {Operation::WriteNewAppConfig, 37, "Tarnwick::AppConfig::WriteNewAppConfig"},
        {Operation::XmlGetFirstChildWithAttr, 38, "Tarnwick::AppConfig::XmlGetFirstChildWithAttr"},
        {Operation::XmlGetNumChildren, 39, "Tarnwick::AppConfig::XmlGetNumChildren"},
        {Operation::CloseChildProcess, 40, "Tarnwick::ChildProcess::ChildProcess::Close"},
        {Operation::CreateChildProc, 43, "Tarnwick::ChildProcess::ChildProcess::CreateChildProc"},
        {Operation::CreateStdOutPipe, 44, "Tarnwick::ChildProcess::ChildProcess::CreateStdOutPipe"},
        {Operation::ExecuteProc, 45, "Tarnwick::ChildProcess::ChildProcess::ExecuteProc"},
        {Operation::GetProcExitCode, 46, "Tarnwick::ChildProcess::ChildProcess::GetProcExitCode"},
        {Operation::GetOutput, 47, "Tarnwick::ChildProcess::ChildProcess::GetOutput"},
        {Operation::ReadFromPipe, 48, "Tarnwick::ChildProcess::ChildProcess::ReadFromPipe"},
        {Operation::CreateFullDirectory, 50, "Tarnwick::CreateFullDirectory"},
        {Operation::ReplaceAllSubstrings, 51, "Tarnwick::ReplaceAllSubstrings"},
        {Operation::SplitStrings, 52, "Tarnwick::SplitStrings"},
        {Operation::CallNativeFunction, 53, "Tarnwick::NativeAsync::CallFunction"},
        {Operation::GetTakeSnapshotParams, 54, "Tarnwick::VmControl::GetTakeSnapshotParams"},
        {Operation::GetUpdateVmNamesParams, 55, "Tarnwick::VmControl::GetUpdateVmNamesParams"},
        {Operation::ReadSnapshotTree, 59, "Tarnwick::Vm::ReadSnapshotTree"},
        {Operation::TakeSnapshot, 60, "Tarnwick::Vm::TakeSnapshot"},
        {Operation::DeleteSnapshot, 61, "Tarnwick::Vm::DeleteSnapshot"},
        {Operation::GetReadSnapshotDepthParams, 62,
         "Tarnwick::VmControl::GetReadSnapshotDepthParams"},
        {Operation::GetDeleteSnapshotParams, 63, "Tarnwick::VmControl::GetDeleteSnapshotParams"},
    };
    // Each body throws a std::string, which Guarded catches on this thread, reports under the
    // operation and answers with the fallback false; the return value is dropped because only the
    // log is compared.
    for (const auto& entry : table)
        Guarded(entry.operation, false, []() -> bool { throw std::string("detail"); });

    // Entries come back in log order, which matches table order because each Guarded call finishes
    // its report before the next starts.
    const std::vector<LoggedError> logged = LoggedErrors();
    // Exactly one entry per row is required, since one missing or extra report would shift every
    // later comparison by one.
    ASSERT_EQ(logged.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        // The name is streamed with a failure so that the mismatched row can be found.
        EXPECT_EQ(logged[i].id, table[i].id) << table[i].name;
        // The expected message is "Exception in <<name>>." plus a blank line, then the thrown
        // text, here "detail".
        EXPECT_EQ(logged[i].message,
                  std::string("Exception in <<") + table[i].name + ">>.\n\ndetail");
    }
    // These three IDs have no GuardedOperation row; they are ErrorId constants checked by value
    // and fill 56 to 58 between the GetUpdateVmNamesParams and ReadSnapshotTree rows.
    EXPECT_EQ(ErrorId::WorkerFailure, 56);
    EXPECT_EQ(ErrorId::MachineListNotPlaced, 57);
    EXPECT_EQ(ErrorId::WorkersStillRunning, 58);
}

} // namespace
