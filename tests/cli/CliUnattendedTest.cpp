// tarnwick-cli's series that run unattended: described and live takes, numbering that goes on
// from the machine's snapshots, a busy machine tried again.

#include "CliFixture.h"
#include "config/AppConfig.h"
#include "config/SettingKeys.h"
#include "config/SettingsWriter.h"
#include "support/AppDataPath.h"
#include "support/Version.h"

#include <algorithm>
#include <filesystem>

namespace Tarnwick::Testing {
namespace {

// The waits before trying a busy machine again, shortened to 5, 10 and 20 times this.
const std::vector<std::string> ShortBusyWaits{"--busy-wait-unit-ms", "20"};

class CliUnattendedTest : public CliTest {
protected:
    // Each case starts from the built-in settings: the tests of this program share one data
    // folder, and a file written by an earlier test would decide what the options leave out.
    void SetUp() override {
        CliTest::SetUp();
        PathString settingsPath;
        ASSERT_TRUE(GetAppDataPath(settingsPath, false, false));
        settingsPath += AppConfig::ConfigFileName;
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(settingsPath), ignored);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& snapshot : standin.Snapshots(Machine))
            names.push_back(snapshot.name);
        return names;
    }
    // What the takes passed after the snapshot's name, take by take.
    std::vector<std::vector<std::string>> TakeTails() const {
        std::vector<std::vector<std::string>> tails;
        for (const Standin::Invocation& take : Takes())
            tails.emplace_back(take.argv.begin() + 4, take.argv.end());
        return tails;
    }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++found;
        return found;
    }
};

TEST_F(CliUnattendedTest, TheTakesCommandLineFollowsTheOptions) {
    const std::string series = "Taken by Tarnwick " + std::string(CurrentAppVersionText) +
                               ": snapshot 1 of 1 of the series started ";
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> tail;
    } cases[] = {
        {{}, {"--pause"}},
        {{"--live"}, {"--live"}},
        {{"--live", "--pause"}, {"--pause"}},
        // One argument, whatever it holds.
        {{"--description", "before the \"upgrade\" of 3.2"},
         {"--description", "before the \"upgrade\" of 3.2", "--pause"}},
        {{"--no-description", "--live"}, {"--live"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(standin.Run({"standin", "reset"}).exitCode, 0);
        standin.CreateVm(Machine);
        std::vector<std::string> options{"--count", "1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProcessResult run = Cli(Take(options));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(TakeTails(), std::vector<std::vector<std::string>>{c.tail})
            << ::testing::PrintToString(c.options);
    }

    // Without a text, the line that says which series took it.
    ASSERT_EQ(standin.Run({"standin", "reset"}).exitCode, 0);
    standin.CreateVm(Machine);
    const ProcessResult run =
        Cli(Take({"--count", "2", "--interval", "1", "--description", "--prefix", "d"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto snapshots = standin.Snapshots(Machine);
    ASSERT_EQ(snapshots.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& description = snapshots[i].description;
        EXPECT_EQ(description.rfind("Taken by Tarnwick " + std::string(CurrentAppVersionText) +
                                        ": snapshot " + std::to_string(i + 1) +
                                        " of 2 of the series started ",
                                    0),
                  0u)
            << description;
        EXPECT_TRUE(description.ends_with(" (interval 1 s).")) << description;
    }
    // Both name the same start.
    EXPECT_EQ(snapshots[0].description.substr(series.size()),
              snapshots[1].description.substr(series.size()));
}

TEST_F(CliUnattendedTest, TheSettingsDescribeAndTakeLiveUnlessTheCommandLineSaysOtherwise) {
    AppConfig::AppConfig saved;
    saved.SetAppVersion();
    saved.SetConfigVersion();
    saved.SetNumSnaps(1);
    saved.SetSnapsTimeout(30);
    saved.SetIsDescribeSnapshots(true);
    saved.SetIsTakeLive(true);
    ASSERT_TRUE(AppConfig::WriteNewAppConfig(&saved));

    ASSERT_EQ(Cli(Take({})).exitCode, 0);
    ASSERT_EQ(Cli(Take({"--no-description", "--pause"})).exitCode, 0);
    const auto tails = TakeTails();
    ASSERT_EQ(tails.size(), 2u);
    ASSERT_EQ(tails[0].size(), 3u);
    EXPECT_EQ(tails[0][0], "--description");
    EXPECT_EQ(tails[0][1].rfind("Taken by Tarnwick ", 0), 0u);
    EXPECT_EQ(tails[0][2], "--live");
    EXPECT_EQ(tails[1], std::vector<std::string>{"--pause"});
}

TEST_F(CliUnattendedTest, ContinueNumberingStartsAfterTheHighestNumberOfThePrefix) {
    standin.Fill(Machine, 3, "nightly-");
    standin.Fill(Machine, 12, "other-");
    standin.Fill(Machine, 1, "nightly-x"); // "nightly-x1": no number of "nightly-"

    ASSERT_EQ(Cli(Take({"--count", "2", "--interval", "1", "--prefix", "nightly-",
                        "--continue-numbering"}))
                  .exitCode,
              0);
    ASSERT_EQ(Cli(Take({"--count", "1", "--prefix", "nightly-", "--continue-numbering"})).exitCode,
              0);
    // Without it, the series numbers from 1 as before.
    ASSERT_EQ(Cli(Take({"--count", "1", "--prefix", "nightly-"})).exitCode, 0);
    // A prefix nothing bears yet starts at 1.
    ASSERT_EQ(Cli(Take({"--count", "1", "--prefix", "new-", "--continue-numbering"})).exitCode, 0);

    std::vector<std::string> names = Names();
    names.erase(names.begin(), names.begin() + 16);
    EXPECT_EQ(names, (std::vector<std::string>{"nightly-4", "nightly-5", "nightly-6", "nightly-1",
                                               "new-1"}));
}

TEST_F(CliUnattendedTest, AMachineLockedForTwoTakesCompletesTheSeries) {
    standin.Set("take.locked", "2");
    std::vector<std::string> options{"--count", "3", "--interval", "2", "--prefix", "s"};
    options.insert(options.end(), ShortBusyWaits.begin(), ShortBusyWaits.end());
    const ProcessResult run = Cli(Take(options));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("3 snapshots were taken at intervals of 2 seconds."), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" Machine busy, trying again in 5 s (1 of 3)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" Machine busy, trying again in 10 s (2 of 3)\n"), std::string::npos)
        << run.out;
    // The snapshot's number stays; it is counted once.
    EXPECT_EQ(Count(run.out, "taking s1 (1/3)"), 1u) << run.out;
    EXPECT_EQ(Count(run.out, "took s1 "), 1u) << run.out;
    EXPECT_EQ(Names(), (std::vector<std::string>{"s1", "s2", "s3"}));
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 5u);
    EXPECT_EQ(takes[0].exitCode, 1);
    EXPECT_EQ(takes[1].exitCode, 1);
    // The waits between the tries: 100 ms, then 200 ms (5 and 10 units of 20 ms).
    EXPECT_GE(takes[1].startMs - *takes[0].endMs, 95);
    EXPECT_GE(takes[2].startMs - *takes[1].endMs, 195);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(CliUnattendedTest, AMachineLockedForFiveTakesFailsWithTheFirstFailuresText) {
    standin.Set("take.locked", "5");
    std::vector<std::string> options{"--count", "3", "--interval", "2"};
    options.insert(options.end(), ShortBusyWaits.begin(), ShortBusyWaits.end());
    const ProcessResult run = Cli(Take(options));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("error 56: Child process did not exit correctly while taking a "
                           "snapshot.\n\nExit code : 1\nVBoxManage output :\nVBoxManage: error: "
                           "The machine 'Build Box' is already locked by a session"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Count(run.err, "error 56"), 1u) << run.err;
    EXPECT_NE(run.out.find("(3 of 3)"), std::string::npos) << run.out;
    EXPECT_EQ(Takes().size(), 4u); // the first try and three more
    EXPECT_TRUE(standin.Snapshots(Machine).empty());
}

TEST_F(CliUnattendedTest, AnotherFailureOfATryAfterABusyOneEndsTheSeriesWithItsOwnText) {
    standin.Set("take.locked", "1");
    standin.Set("take.no_progress", "1");
    std::vector<std::string> options{"--count", "2", "--interval", "2"};
    options.insert(options.end(), ShortBusyWaits.begin(), ShortBusyWaits.end());
    const ProcessResult run = Cli(Take(options));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Take snapshot command did not output the expected result."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("already locked"), std::string::npos) << run.err;
    EXPECT_EQ(Takes().size(), 2u);
}

TEST_F(CliUnattendedTest, ABusyMachineIsNotTriedAgainWhenTheUserSaysNoOrTheNextSnapshotIsDue) {
    const struct {
        std::vector<std::string> options;
        const char* why;
    } cases[] = {
        {{"--no-retry-busy", "--busy-wait-unit-ms", "20"}, "turned off"},
        // The first wait (5 s) would pass the next snapshot's time (1 s on).
        {{"--interval", "1"}, "the next snapshot is due first"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(standin.Run({"standin", "reset"}).exitCode, 0);
        standin.CreateVm(Machine);
        standin.Set("take.locked", "1");
        std::vector<std::string> options{"--count", "2"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const ProcessResult run = Cli(Take(options));
        EXPECT_EQ(run.exitCode, 1) << c.why;
        EXPECT_EQ(Takes().size(), 1u) << c.why;
        EXPECT_EQ(run.out.find("Machine busy"), std::string::npos) << c.why;
    }
}

TEST_F(CliUnattendedTest, AFailureOfAnOperationUnderWayIsNotTriedAgain) {
    // A delete that fails part-way names VBOX_E_INVALID_OBJECT_STATE too, after its progress
    // began: trying it again would fail the same way.
    standin.Set("delete.fail", "1");
    std::vector<std::string> options{"--count", "2", "--interval", "2", "--keep", "1"};
    options.insert(options.end(), ShortBusyWaits.begin(), ShortBusyWaits.end());
    const ProcessResult run = Cli(Take(options));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("more than one child hard disk"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Machine busy"), std::string::npos) << run.out;
}

TEST_F(CliUnattendedTest, ADeleteThatFindsTheMachineBusyIsTriedAgain) {
    standin.Set("delete.locked", "1");
    std::vector<std::string> options{"--count", "3", "--interval", "2",
                                     "--keep",  "1", "--prefix",   "k"};
    options.insert(options.end(), ShortBusyWaits.begin(), ShortBusyWaits.end());
    const ProcessResult run = Cli(Take(options));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Count(run.out, "Machine busy, trying again in 5 s (1 of 3)"), 1u) << run.out;
    EXPECT_EQ(Names(), std::vector<std::string>{"k3"});
}

} // namespace
} // namespace Tarnwick::Testing
