#pragma once

#include "common/CaptureStdout.h"
#include "common/ErrorLog.h"

#include <gtest/gtest.h>

namespace Tarnwick::Testing {

// For tests of code that reports errors: each test starts without Error.log, and what the
// reporter announces on standard output ("Error occurred.") is kept out of the test's output.
class ReportingTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveErrorLog(); }
    CaptureStdout out;
};

} // namespace Tarnwick::Testing
