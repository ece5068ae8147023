#pragma once

// The real tarnwick-cli run as a child process against the VBoxManage stand-in, with the test's
// own data folder (Error.log, settings) and no display.

#include "CliPlatform.h"
#include "common/ErrorLog.h"
#include "common/Standin.h"
#include "common/StandinProcess.h"
#include "common/TempFolder.h"
#include "common/TestPlatform.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace Tarnwick::Testing {

inline const std::string CliPath = TARNWICK_CLI;
inline const std::string Machine = "Build Box";

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever display the test run has, the command line needs none.
        Platform::SetEnvironment("DISPLAY", nullptr);
        Platform::SetEnvironment("WAYLAND_DISPLAY", nullptr);
        if (const std::string reason = ShareTheProgramsDataFolder(); !reason.empty())
            GTEST_SKIP() << reason;
        RemoveErrorLog();
        standin.CreateVm(Machine);
    }
    void TearDown() override { LeaveTheProgramsDataFolder(); }

    // Runs tarnwick-cli to its end; its output as text.
    ProcessResult Cli(const std::vector<std::string>& args) const {
        ProcessResult result = StandinProcess::Run(CliPath, args, false);
        result.out = FromTextMode(result.out);
        result.err = FromTextMode(result.err);
        return result;
    }
    // Runs tarnwick-cli to its end with standard output and error in one stream, in the order
    // written.
    ProcessResult CliMerged(const std::vector<std::string>& args) const {
        ProcessResult result = StandinProcess::Run(CliPath, args, true);
        result.out = FromTextMode(result.out);
        return result;
    }
    // `take` of the test machine in the stand-in's folder, with more options.
    std::vector<std::string> Take(std::vector<std::string> options) const {
        std::vector<std::string> args{"take", "--vm", Machine, "--vbox-path", vbox.Path()};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }
    // The takes the stand-in ran, in order.
    std::vector<Standin::Invocation> Takes() const {
        std::vector<Standin::Invocation> takes;
        for (const Standin::Invocation& invocation : standin.Log())
            if (invocation.argv.size() > 2 && invocation.argv[0] == "snapshot" &&
                invocation.argv[2] == "take")
                takes.push_back(invocation);
        return takes;
    }

    // Waits until the stand-in's takes satisfy `condition`; false after 20 s.
    bool
    WaitForTakes(const std::function<bool(const std::vector<Standin::Invocation>&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(Takes()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TempFolder vbox;
    Standin standin{vbox.Path()};
};

} // namespace Tarnwick::Testing
