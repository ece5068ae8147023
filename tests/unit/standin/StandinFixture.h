#pragma once

#include "common/Standin.h"
#include "common/TempFolder.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>

namespace Tarnwick::Testing {

// A fresh stand-in in its own temporary folder.
class StandinTest : public ::testing::Test {
protected:
    TempFolder folder;
    Standin standin{folder.Path()};
};

inline const std::string ProgressText =
    "0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%";

inline bool IsUuid(const std::string& text) {
    static const std::regex pattern(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, pattern);
}

inline std::string UnknownMachineError(const std::string& vm) {
    return "VBoxManage: error: Could not find a registered machine named '" + vm +
           "'\n"
           "VBoxManage: error: Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001), component "
           "VirtualBoxWrap, interface IVirtualBox, callee nsISupports\n"
           "VBoxManage: error: Context: \"FindMachine(Bstr(a->argv[0]).raw(), "
           "machine.asOutParam())\" at line 572 of file VBoxManageSnapshot.cpp\n";
}

// Polls a condition every 10 ms until it holds or the limit has passed; says whether it held.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace Tarnwick::Testing
