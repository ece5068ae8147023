/*
 * Checks AcquireMachineLock, which returns MachineLock when it gets a machine's lock,
 * MachineLockHeld naming the holder when the wait runs out, and MachineLockFailed when the machine
 * is not named by a UUID. A lock lasts as long as its MachineLock value and ends when that value
 * is destroyed. Each test gets a temporary data folder of its own, so lock files never carry over
 * between tests.
 */
#include "schedule/MachineLock.h"

#include "common/DataFolder.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>
#include <thread>

namespace Tarnwick::Schedule {
namespace {

using namespace std::chrono_literals;

// Both UUIDs differ only in the last group, so the tests show that locks are kept per machine.
constexpr const char* Machine = "0a1b2c3d-0000-4000-8000-00000000abcd";
constexpr const char* OtherMachine = "0a1b2c3d-0000-4000-8000-00000000ffff";

class MachineLockTest : public ::testing::Test {
protected:
    // Declared before data, so it is destroyed after it: the temporary folder outlives the data
    // folder that points into it.
    Testing::TempFolder base;
    Testing::ScopedDataFolder data{base.Path()};
};

TEST_F(MachineLockTest, ASecondRunWaitsThenNamesTheFirst) {
    // A wait of 0ms makes a single attempt.
    MachineLockResult first = AcquireMachineLock(Machine, "tarnwick-cli take", 0ms);
    ASSERT_TRUE(std::holds_alternative<MachineLock>(first));
    const auto started = std::chrono::steady_clock::now();
    const MachineLockResult second = AcquireMachineLock(Machine, "the scheduled run of 1", 600ms);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(std::holds_alternative<MachineLockHeld>(second));
    // The second call gives up only after its whole wait has passed.
    EXPECT_GE(waited, 600ms);
    const std::string holder = std::get<MachineLockHeld>(second).holder;
    // The holder text joins the first caller's description with its process.
    EXPECT_NE(holder.find("tarnwick-cli take (process "), std::string::npos) << holder;
    // Another machine is free meanwhile.
    EXPECT_TRUE(std::holds_alternative<MachineLock>(AcquireMachineLock(OtherMachine, "x", 0ms)));
}

TEST_F(MachineLockTest, AWaitingRunGetsTheLockWhenTheFirstEnds) {
    // Held in an optional so that the other thread can end the lock partway through the test.
    std::optional<MachineLockResult> first(AcquireMachineLock(Machine, "first", 0ms));
    ASSERT_TRUE(std::holds_alternative<MachineLock>(*first));
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        // Destroying the MachineLock releases the lock that the second call is waiting for.
        first.reset();
    });
    // The 10s wait is only an upper bound; the call should return soon after the 300ms release.
    const MachineLockResult second = AcquireMachineLock(Machine, "second", 10s);
    // Joined before the check, because destroying a std::thread that can still be joined ends the
    // program.
    release.join();
    EXPECT_TRUE(std::holds_alternative<MachineLock>(second));
}

TEST_F(MachineLockTest, AStopRequestEndsTheWait) {
    const MachineLockResult first = AcquireMachineLock(Machine, "first", 0ms);
    ASSERT_TRUE(std::holds_alternative<MachineLock>(first));
    const auto started = std::chrono::steady_clock::now();
    const MachineLockResult second =
        AcquireMachineLock(Machine, "second", 60s, [] { return true; });
    EXPECT_TRUE(std::holds_alternative<MachineLockHeld>(second));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// The lock file is named by the UUID alone: a name that is no UUID never reaches a path.
TEST_F(MachineLockTest, OnlyAUuidNamesALock) {
    // A path climb, a name with a space, and an empty string: each must fail before any file is
    // touched.
    for (const char* bad : {"../../etc/passwd", "Build Box", ""}) {
        const MachineLockResult result = AcquireMachineLock(bad, "x", 0ms);
        ASSERT_TRUE(std::holds_alternative<MachineLockFailed>(result)) << bad;
    }
}

} // namespace
} // namespace Tarnwick::Schedule
