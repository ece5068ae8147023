#pragma once

#include "common/Standin.h"
#include "common/TempFolder.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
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

// A random (version 4) UUID in lower-case 8-4-4-4-12 form.
inline bool IsUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f');
        if (dash ? text[i] != '-' : !hex)
            return false;
    }
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

// The text after a prefix that the output must start with; empty when it does not.
inline std::string After(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : std::string();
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
