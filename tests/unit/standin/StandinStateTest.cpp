// The stand-in's state between runs: the invocation log, parallel runs, set/unset/reset.
#include "StandinFixture.h"

#include <gmock/gmock.h>
#include <set>
#include <thread>

namespace Tarnwick::Testing {
namespace {

TEST_F(StandinTest, LogRecordsExactArgvOfEveryVirtualBoxCommandButNotStandinCommands) {
    standin.CreateVm("Alpha");
    const std::vector<std::vector<std::string>> commands{
        {"snapshot", "Alpha", "take", "with space", "--description", "a \"quoted\" \\ text"},
        {"snapshot", "<b>&amp;</b>", "take", "", "--pause"},
        {"snapshot", "Alpha", "take", "line\nbreak\r\n", "--description", "tab\there"},
        {"snapshot", "Ünïcødé ☃", "take", std::string("bad\xff\xfe\x80 bytes"), "-"},
        {"list", "vms"},
        {"--version"},
        {},
    };
    for (const auto& command : commands) {
        standin.Run(command);
        standin.Set("take.duration_ms", "0"); // a standin command in between: not logged
    }

    const auto log = standin.Log();
    ASSERT_EQ(log.size(), commands.size() + 1);
    EXPECT_EQ(log[0].argv, (std::vector<std::string>{"createvm", "--name", "Alpha", "--register"}));
    for (size_t i = 0; i < commands.size(); ++i) {
        const auto& entry = log[i + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.argv, commands[i]);
        ASSERT_TRUE(entry.endMs.has_value());
        EXPECT_LE(entry.startMs, *entry.endMs);
        EXPECT_LE(log[i].startMs, entry.startMs);
        EXPECT_GT(entry.pid, 0);
    }
    EXPECT_EQ(log[1].exitCode, 0);
    EXPECT_EQ(log[2].exitCode, 1); // unknown machine
    EXPECT_EQ(log[5].exitCode, 0);
    EXPECT_EQ(log[7].exitCode, 2); // no command
}

TEST_F(StandinTest, LogTimesSpanTheTake) {
    standin.CreateVm("Alpha");
    standin.Set("take.duration_ms", "300");
    const auto result = standin.Run({"snapshot", "Alpha", "take", "slow"});
    ASSERT_EQ(result.exitCode, 0);
    const auto log = standin.Log();
    const auto& take = log.back();
    ASSERT_TRUE(take.endMs.has_value());
    EXPECT_GE(*take.endMs - take.startMs, 300);
    EXPECT_LT(*take.endMs - take.startMs, 60'000);
    EXPECT_EQ(standin.Snapshots("Alpha").at(0).takenMs, take.startMs);
}

TEST_F(StandinTest, ParallelTakesAreAllRecordedAsOneChain) {
    standin.CreateVm("Alpha");
    // Long enough that the takes overlap, so the lock has to do its work.
    standin.Set("take.duration_ms", "200");
    constexpr int Count = 8;
    std::vector<ProcessResult> results(Count);
    std::vector<std::thread> threads;
    for (int i = 0; i < Count; ++i) {
        threads.emplace_back([&, i] {
            results[static_cast<size_t>(i)] =
                standin.Run({"snapshot", "Alpha", "take", "p" + std::to_string(i)});
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> printed;
    for (const auto& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, ProgressText + "\n");
        printed.insert(result.out.substr(std::string("Snapshot taken. UUID: ").size(), 36));
    }
    const auto snapshots = standin.Snapshots("Alpha");
    ASSERT_EQ(snapshots.size(), static_cast<size_t>(Count));
    std::set<std::string> recorded;
    std::set<std::string> names;
    for (size_t i = 0; i < snapshots.size(); ++i) {
        recorded.insert(snapshots[i].uuid);
        names.insert(snapshots[i].name);
        // Recorded in the order they finished, each the child of the one before.
        EXPECT_EQ(snapshots[i].parentUuid, i == 0 ? "" : snapshots[i - 1].uuid);
    }
    EXPECT_EQ(recorded, printed);
    EXPECT_EQ(names.size(), static_cast<size_t>(Count));
    EXPECT_TRUE(snapshots.back().current);

    const auto log = standin.Log();
    ASSERT_EQ(log.size(), static_cast<size_t>(Count) + 1);
    for (const auto& entry : log)
        EXPECT_EQ(entry.exitCode, 0);
}

TEST_F(StandinTest, ResetForgetsMachinesSnapshotsFaultsAndLog) {
    standin.CreateVm("Alpha");
    standin.Run({"snapshot", "Alpha", "take", "s"});
    standin.Set("list.exit_code", "3");
    standin.Reset();

    const auto list = standin.Run({"list", "vms"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "");
    const auto log = standin.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].argv, (std::vector<std::string>{"list", "vms"}));
    standin.CreateVm("Alpha");
    EXPECT_TRUE(standin.Snapshots("Alpha").empty());
}

TEST_F(StandinTest, SetRefusesUnknownKeysAndBadValues) {
    const std::vector<std::pair<std::string, std::string>> refused{
        {"take.bogus", "1"},        {"duration_ms", "5"},        {"list.no_progress", "1"},
        {"take.duration_ms", "-1"}, {"take.duration_ms", "abc"}, {"take.exit_code", "256"},
        {"take.hang", "2"},         {"list.non_utf8", "yes"},    {"take.huge_output_bytes", "1k"},
        {"take.fail", "1"},         {"list.fail", "1"},          {"delete.fail", "2"},
        {"delete.bogus", "1"},      {"deletes.hang", "1"},       {"output.warnings", "all"},
        {"output.language", "de"},  {"output.bogus", "1"},       {"take.locked", "1001"},
        {"list.locked", "1"},       {"delete.locked", "-1"},
    };
    for (const auto& [key, value] : refused) {
        SCOPED_TRACE(key + "=" + value);
        const auto result = standin.Run({"standin", "set", key, value});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err, "");
    }
    EXPECT_EQ(standin.Run({"standin", "set", "take.hang"}).exitCode, 2);
    EXPECT_EQ(standin.Run({"standin", "frobnicate"}).exitCode, 2);
    EXPECT_EQ(standin.Run({"standin", "fill", "Alpha", "-1", "f"}).exitCode, 2);
    EXPECT_EQ(standin.Run({"standin", "set", "machine.inaccessible", "Nope"}).exitCode, 1);
}

TEST_F(StandinTest, UnsetAndEmptyValueClearAFault) {
    standin.CreateVm("Alpha");
    for (const auto& clear : std::vector<std::vector<std::string>>{
             {"standin", "unset", "list.exit_code"}, {"standin", "set", "list.exit_code", ""}}) {
        standin.Set("list.exit_code", "7");
        ASSERT_EQ(standin.Run({"list", "vms"}).exitCode, 7);
        ASSERT_EQ(standin.Run(clear).exitCode, 0);
        EXPECT_EQ(standin.Run({"list", "vms"}).exitCode, 0);
    }
}

TEST_F(StandinTest, EachInstalledCopyKeepsItsOwnState) {
    TempFolder otherFolder;
    Standin other(otherFolder.Path());
    standin.CreateVm("Alpha");
    EXPECT_EQ(other.Run({"list", "vms"}).out, "");
    EXPECT_TRUE(FileExists(folder / "VBoxManage.state"));
    EXPECT_TRUE(other.Log().size() == 1 && standin.Log().size() == 1);
}

} // namespace
} // namespace Tarnwick::Testing
