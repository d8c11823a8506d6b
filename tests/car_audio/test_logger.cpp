// The library's logger: console and file levels, the file prefix, the
// message buffer, and the hex and timed lines.
#include "qzt_log.h"
#include "qzt_log_internal.h"

#include <gtest/gtest.h>

#include "support/sim_requests.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test starts and ends with a reset logger, so init, levels and the file do not carry over;
// the file name holds the process id.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        qzt_log_reset_for_test();
        path_ = testing::TempDir() + "qzt_log_test_" + std::to_string(getpid()) + ".log";
        std::remove(path_.c_str());
    }
    void TearDown() override
    {
        qzt_log_reset_for_test();
        std::remove(path_.c_str());
    }
    std::string path_;
};

TEST_F(LoggerTest, FilePrefixIsMonthDayAndTime)
{
    struct Case {
        int mon, mday, hour, min, sec;
        const char* prefix;
    };
    const Case cases[] = {
        {0, 5, 14, 3, 9, "01/05 14:03:09-"},
        {11, 31, 23, 59, 59, "12/31 23:59:59-"},
        {9, 1, 0, 0, 0, "10/01 00:00:00-"},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_mon = c.mon;
        t.tm_mday = c.mday;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_sec = c.sec;
        char buf[32];
        // The month is zero-based in std::tm, so tm_mon 0 prints as 01; the 15 returned is the
        // length of "MM/DD HH:MM:SS-": five characters, a space, eight and the dash.
        EXPECT_EQ(qzt_log_format_prefix(buf, sizeof buf, t), 15u);
        EXPECT_STREQ(buf, c.prefix);
    }
}

// A message prints when its level is at most the console level, so console 3 drops level 4, and
// console 0 drops even level 1.
TEST_F(LoggerTest, ConsoleLevelFiltersMessages)
{
    struct Case {
        int consoleLevel;
        int messageLevel;
        bool printed;
    };
    const Case cases[] = {{4, 4, true}, {4, 1, true}, {1, 4, false}, {1, 1, true}, {3, 4, false}, {3, 3, true},
                          {0, 1, false}};
    for (const auto& c : cases) {
        qzt_log_set_level(c.consoleLevel);
        const std::string out = capture_stdout([&] { qzt_log_printf(c.messageLevel, "m%d\n\r", c.messageLevel); });
        EXPECT_EQ(out, c.printed ? "m" + std::to_string(c.messageLevel) + "\n\r" : "")
            << "console " << c.consoleLevel << ", message " << c.messageLevel;
    }
}

// The earlier line survives, so the file is appended to; with file level 3 the level-4 line is
// left out, and each kept line gets the prefix ahead of its text exactly as given.
TEST_F(LoggerTest, FileGetsPrefixedLinesAtItsOwnLevelAndAppends)
{
    {
        std::ofstream pre(path_);
        pre << "earlier\n";
    }
    ASSERT_EQ(qzt_log_init(path_.c_str()), 0);
    qzt_log_set_level(0); // console quiet: the file level is independent
    qzt_log_set_file_level(3);
    const std::string out = capture_stdout([] {
        qzt_log_printf(1, "error %d\n\r", 7);
        qzt_log_printf(4, "debug\n\r");
        qzt_log_printf(3, "info\n\n\r");
    });
    EXPECT_EQ(out, "");
    const std::string text = read_file(path_);
    const std::regex expected("earlier\n"
                              "\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d-error 7\n\r"
                              "\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d-info\n\n\r");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(LoggerTest, OnlyTheFirstInitCounts)
{
    // First call without a path: standard output only, and a later path is ignored.
    ASSERT_EQ(qzt_log_init(nullptr), 0);
    // The second init with a path still returns 0 but changes nothing.
    ASSERT_EQ(qzt_log_init(path_.c_str()), 0);
    const std::string out = capture_stdout([] { qzt_log_printf(1, "hello\n\r"); });
    EXPECT_EQ(out, "hello\n\r");
    EXPECT_FALSE(std::ifstream(path_).good()) << "no file may be opened";
}

TEST_F(LoggerTest, LongMessagesAreCutToTheBuffer)
{
    const std::string big(3000, 'x');
    const std::string out = capture_stdout([&] { qzt_log_printf(1, "%s", big.c_str()); });
    // The 3000 characters exceed the buffer, so the output keeps kQztLogBufferSize - 1 of them.
    EXPECT_EQ(out, std::string(kQztLogBufferSize - 1, 'x'));
}

TEST_F(LoggerTest, HexAndTimedLines)
{
    const unsigned char bytes[] = {0x01, 0xAB};
    // Each byte prints as 0x and two uppercase hex digits plus a space, and the line ends with a
    // newline; zero length or a null pointer prints nothing.
    EXPECT_EQ(capture_stdout([&] { qzt_log_hex(bytes, 2); }), "0x01 0xAB \n");
    EXPECT_EQ(capture_stdout([&] { qzt_log_hex(bytes, 0); }), "");
    EXPECT_EQ(capture_stdout([] { qzt_log_hex(nullptr, 4); }), "");

    // No level test: printed even with the console quiet.
    qzt_log_set_level(0);
    const std::string timed = capture_stdout([] { qzt_logt_printf(0, "tick %d\n", 3); });
    // The timed prefix is the clock time and a one- to three-digit fraction, in square brackets.
    EXPECT_TRUE(std::regex_match(timed, std::regex("\\[\\d\\d:\\d\\d:\\d\\d-\\d{1,3}\\] tick 3\n"))) << timed;
}

} // namespace
