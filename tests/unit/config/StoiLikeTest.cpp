/*
 * Checks that StoiLike reads text as std::stoi does for 32-bit values: leading C white space is
 * skipped, then an optional sign, then digits up to the first non-digit. Any value in the int32
 * range is accepted, however many leading zeros it has.
 */
#include "config/StoiLike.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using Tarnwick::AppConfig::StoiLike;

namespace {

TEST(StoiLike, ReadsLikeStdStoi) {
    struct Case {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {" \t\r\n\v\f7", 7}, // every C white-space character is skipped
        {"0010", 10},        // leading zeros
        {"12abc", 12},       // the rest after the digits is ignored
        {"3 4", 3},
        {"2147483647", 2147483647}, // the bounds themselves
        {"-2147483648", INT32_MIN},
        {"0000000000000000000000001", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoiLike(c.text), c.expected) << '"' << c.text << '"';
}

// A sign must be followed directly by a digit, and an overflow, even one of 26 digits, must throw
// out_of_range rather than wrap. Both exceptions carry fixed messages whatever the text was, and a
// call that does not throw is a failure.
TEST(StoiLike, FailsWithFixedTexts) {
    struct Case {
        std::string text;
        bool outOfRange;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"true", false},
        {"-", false},
        {"+-5", false},
        {"- 5", false},
        {"x12", false},
        {"2147483648", true},
        {"-2147483649", true},
        {"99999999999999999999999999", true},
        {"-99999999999999999999999999", true},
    };
    for (const Case& c : cases) {
        try {
            StoiLike(c.text);
            ADD_FAILURE() << "no failure for \"" << c.text << '"';
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.outOfRange) << '"' << c.text << '"';
            EXPECT_STREQ(e.what(), "stoi argument out of range");
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.outOfRange) << '"' << c.text << '"';
            EXPECT_STREQ(e.what(), "invalid stoi argument");
        }
    }
}

} // namespace
