// Windows hands a child every inheritable handle of its parent unless told which: a pipe that
// another thread's run has just made would then stay open in our child, and that run would wait
// for our child to end before its output ended.

#include "common/ChildTool.h"
#include "support/WindowsHandles.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

using namespace Tarnwick::Testing;

namespace {

TEST(ChildProcessInheritanceTest, AChildHoldsNoInheritableHandleButItsOwnPipeAndInput) {
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE otherRead = nullptr;
    HANDLE otherWrite = nullptr;
    ASSERT_TRUE(::CreatePipe(&otherRead, &otherWrite, &inheritable, 0));
    const Tarnwick::UniqueHandle otherReadEnd(otherRead);
    const Tarnwick::UniqueHandle otherWriteEnd(otherWrite);
    const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(otherWriteEnd.Get()));

    std::string output;
    const std::string raised = TextRaisedOffUiThread([&] {
        Tarnwick::Vm::ChildProcess child(ChildToolCommand({"holds", value}));
        child.ExecuteProc();
        output = child.GetOutput();
    });
    EXPECT_EQ(raised, "");
    EXPECT_EQ(output, "does not hold " + value + "\n");
}

} // namespace
