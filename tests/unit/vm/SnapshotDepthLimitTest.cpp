// Whether a series can finish below VirtualBox's limit of 250 nested snapshots.

#include "vm/SnapshotDepthLimit.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Vm;

namespace {

TEST(SnapshotDepthLimitTest, TheLimitIsVirtualBoxs250) {
    EXPECT_EQ(MaxSnapshotDepth, 250);
    const std::pair<std::int32_t, std::int32_t> left[] = {
        {0, 250}, {1, 249}, {200, 50}, {248, 2}, {249, 1}, {250, 0}, {251, 0}, {-3, 250},
    };
    for (const auto& [depth, expected] : left)
        EXPECT_EQ(SnapshotsLeftBeforeDepthLimit(depth), expected) << depth;
}

// The chain grows by one per take; with retention K, take n is followed by the delete of the
// series' take n - K, so right after a take the series holds min(n, K + 1) snapshots.
TEST(SnapshotDepthLimitTest, ASeriesPassesTheLimitWhenItsPeakLiesBeyond250) {
    const std::optional<std::int32_t> none;
    struct Case {
        std::int32_t start, count;
        std::optional<std::int32_t> keep;
        std::int64_t peak;
        bool passes;
    };
    const Case cases[] = {
        // Without retention: start + N.
        {0, 250, none, 250, false},
        {0, 251, none, 251, true},
        {0, 500, none, 500, true},
        {200, 50, none, 250, false},
        {200, 100, none, 300, true},
        {248, 2, none, 250, false},
        {248, 5, none, 253, true},
        {250, 1, none, 251, true},
        // With retention: start + min(N, K + 1).
        {248, 5, 2, 251, true},
        {248, 5, 1, 250, false},
        {0, 500, 10, 11, false},
        {0, 300, 3, 4, false},
        {200, 100, 49, 250, false},
        {200, 100, 50, 251, true},
        {239, 1000000, 10, 250, false},
        {240, 1000000, 10, 251, true},
        // Retention that never deletes (K >= N) changes nothing.
        {245, 5, 5, 250, false},
        {245, 6, 6, 251, true},
        {245, 5, 250, 250, false},
        {250, 3, 1, 252, true},
        // A retention below 1 keeps only the take just made until the next.
        {249, 10, 0, 250, false},
        {249, 10, -4, 250, false},
        // No snapshots, no failure.
        {250, 0, none, 250, false},
        {400, -5, none, 400, false},
        {2147483647, 2147483647, none, std::int64_t{2147483647} * 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.start << ", N " << c.count << ", K "
                                          << (c.keep ? std::to_string(*c.keep) : "none"));
        EXPECT_EQ(PeakSeriesDepth(c.start, c.count, c.keep), c.peak);
        EXPECT_EQ(SeriesWouldPassDepthLimit(c.start, c.count, c.keep), c.passes);
    }
}

} // namespace
