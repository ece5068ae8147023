/*
 * Tests Guarded, which runs a body and returns its result, or returns the given fallback when the
 * body throws. On the main thread it reports under the operation's ID and name, framed as
 * "Exception in <<name>>." with a blank line and the text of a std::exception or std::string.
 * Other thrown types produce the frame alone. On another thread it reports nothing and rethrows
 * the object. Nested calls report innermost first.
 */
#include "support/Guarded.h"

#include "common/ErrorLog.h"
#include "common/ReportingTest.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Testing;

namespace {

class GuardedTest : public ReportingTest {};

TEST_F(GuardedTest, MainThreadReportsEachClauseWithItsFramedMessage) {
    EXPECT_FALSE(Guarded({45, "Tarnwick::A::B"}, false,
                         []() -> bool { throw std::runtime_error("std text"); }));
    EXPECT_EQ(Guarded({2, "Tarnwick::C"}, std::string("unchanged"),
                      []() -> std::string { throw std::string("string text"); }),
              "unchanged");
    // An int carries no text, so the entry is the frame line only.
    EXPECT_EQ(Guarded({46, "Tarnwick::D"}, -1, []() -> int { throw 42; }), -1);

    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0].id, 45);
    EXPECT_EQ(logged[0].message, "Exception in <<Tarnwick::A::B>>.\n\nstd text");
    EXPECT_EQ(logged[1].id, 2);
    EXPECT_EQ(logged[1].message, "Exception in <<Tarnwick::C>>.\n\nstring text");
    EXPECT_EQ(logged[2].id, 46);
    EXPECT_EQ(logged[2].message, "Exception in <<Tarnwick::D>>."); // no blank line, no detail
}

TEST_F(GuardedTest, SuccessReturnsTheBodysResultAndReportsNothing) {
    EXPECT_EQ(Guarded({1, "x"}, -1, [] { return 7; }), 7);
    EXPECT_TRUE(LoggedErrors().empty());
    // out comes from ReportingTest; it shows that nothing was announced either.
    EXPECT_EQ(out.Text(), "");
}

TEST_F(GuardedTest, NestedOperationsReportInnermostFirst) {
    EXPECT_FALSE(Guarded({25, "Outer"}, false, [] {
        // The inner failure reports first and makes Guarded return false, which makes the outer
        // body raise in turn.
        if (!Guarded({27, "Inner"}, false, []() -> bool { Raise("inner text"); }))
            Raise("outer text");
        return true;
    }));
    const auto logged = LoggedErrors();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].id, 27);
    EXPECT_EQ(logged[1].id, 25);
    EXPECT_EQ(logged[1].message, "Exception in <<Outer>>.\n\nouter text");
}

// Off the UI thread nothing is reported and the very object thrown reaches the caller.
TEST_F(GuardedTest, OtherThreadRethrowsTheSameObject) {
    struct Custom {
        int value;
    };
    std::string stdWhat, stringValue;
    bool stdTypeKept = false;
    int customValue = 0;
    // Each call is caught by the exact type thrown, which shows that the object reaches the caller
    // unwrapped.
    std::thread worker([&] {
        try {
            Guarded({1, "x"}, false, []() -> bool { throw std::out_of_range("range"); });
        } catch (const std::out_of_range& e) {
            stdTypeKept = true;
            stdWhat = e.what();
        }
        try {
            Guarded({1, "x"}, false, []() -> bool { throw std::string("text"); });
        } catch (const std::string& s) {
            stringValue = s;
        }
        try {
            Guarded({1, "x"}, false, []() -> bool { throw Custom{9}; });
        } catch (const Custom& c) {
            customValue = c.value;
        }
    });
    worker.join();
    EXPECT_TRUE(stdTypeKept);
    EXPECT_EQ(stdWhat, "range");
    EXPECT_EQ(stringValue, "text");
    EXPECT_EQ(customValue, 9);
    // The worker's failures neither log nor print anything.
    EXPECT_TRUE(LoggedErrors().empty());
    EXPECT_EQ(out.Text(), "");
}

} // namespace
