/*
 * Checks how FTP traffic becomes rows of the status log, and the arithmetic behind the log's pane.
 * A header such as "230;Server" gives a row its code and site; a reply text makes one row for each
 * line that is not blank, while a command or a connect makes a single row. StatusLog collects the
 * rows in order and sets a repeated connect apart. The ratio test changes the numeric locale of
 * the whole process and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "ftp/FtpStatusLog.h"

namespace orv::ftp {
namespace {

TEST(FtpStatusLog, ReplySplitting) {
    struct Row {
        const char* what;
        const char* codeAndSite;
        const char* text;
        const char* code;
        const char* site;
        std::vector<std::string> lines;
    };
    // The header is cut at its first ";", so "421;a;b" gives the site "a;b". A code that is no
    // number, or a header without ";", gives "0".
    const Row rows[] = {
        {"three lines with CR LF",
         "230;Server",
         "230-a\r\n230-b\r\n230 c\r\n",
         "230",
         "Server",
         {"230-a", "230-b", "230 c"}},
        {"a blank line makes no row", "214;S", "a\r\n\r\nb", "214", "S", {"a", "b"}},
        {"lone CR and LF both cut", "200;S", "a\rb\nc", "200", "S", {"a", "b", "c"}},
        {"trimmed", "220;S", "  \t hello  \r\n ", "220", "S", {"hello"}},
        {"no ';': code 0, no site", "550", "x", "0", "", {"x"}},
        {"not a number", "abc;S", "x", "0", "S", {"x"}},
        {"site with ';'", "421;a;b", "x", "421", "a;b", {"x"}},
        {"only blanks", "200;S", " \r\n ", "200", "S", {}},
    };
    for (const Row& r : rows) {
        const auto got = MakeReplyRows(r.codeAndSite, r.text);
        // Has to stop the test on a mismatch, since the loop below indexes the expected lines with
        // the number of rows received.
        ASSERT_EQ(got.size(), r.lines.size()) << r.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, StatusRowKind::Reply);
            EXPECT_EQ(got[i].code, r.code) << r.what;
            EXPECT_EQ(got[i].site, r.site) << r.what;
            EXPECT_EQ(got[i].message, r.lines[i]) << r.what;
        }
    }
}

TEST(FtpStatusLog, CommandAndConnectRows) {
    const StatusRow pass = MakeCommandRow("PASS;Server", "PASS ********");
    EXPECT_EQ(pass.kind, StatusRowKind::Command);
    EXPECT_EQ(pass.code, "PASS");
    EXPECT_EQ(pass.site, "Server");
    // The text passes through unchanged, so the password must already be masked when it gets here.
    EXPECT_EQ(pass.message, "PASS ********");
    const StatusRow bare = MakeCommandRow("NOOP", "NOOP");
    // Without a ";" both code and site stay empty, unlike a reply row, whose code falls back to
    // "0".
    EXPECT_EQ(bare.code, "");
    EXPECT_EQ(bare.site, "");

    const StatusRow connecting = MakeConnectRow(false, "127.0.0.1", 2121, "anonymous", "Server");
    EXPECT_EQ(connecting.message, "Attempting to connect to 127.0.0.1 port 2121 as anonymous");
    EXPECT_EQ(MakeConnectRow(true, "h", 21, "u", "S").message, "Connected to h port 21 as u");
    EXPECT_EQ(StatusKindText(StatusRowKind::ConnectFail), "Connect Fail");

    // A second connect is parted from the first by two empty rows.
    StatusLog log;
    log.Add(connecting);
    log.Add(MakeReplyRows("220;Server", "hi"));
    log.Add(connecting);
    // One connect, one reply, the two empty rows and the second connect make 5. The first connect
    // has no empty rows before it.
    ASSERT_EQ(log.Size(), 5u);
    EXPECT_FALSE(log.Row(0).blank);
    EXPECT_TRUE(log.Row(2).blank);
    EXPECT_TRUE(log.Row(3).blank);
    EXPECT_EQ(log.Row(4).kind, StatusRowKind::Connecting);
}

TEST(FtpStatusLog, SplitLineAndFollowTheEnd) {
    struct Row {
        int height, bar;
        double ratio;
        int want;
    };
    const Row rows[] = {
        {100, 10, 2.0 / 3.0, 35},                       // 66 is too near the bottom: 65 px above it
        {600, 10, 0.5, 300},      {600, 10, 0.01, 65},  // too near the top
        {600, 10, 0.99, 535},                           // too near the bottom
        {50, 10, 0.5, -15},                             // too small for both: the lower side wins
    };
    for (const Row& r : rows)
        EXPECT_EQ(StatusSplitLine(r.height, r.bar, r.ratio), r.want) << r.height << " " << r.ratio;
    // 90 + 10 reaches the total of 100, so the list is at its end; 50 + 10 does not.
    EXPECT_TRUE(StatusListAtEnd(90, 10, 100));
    EXPECT_FALSE(StatusListAtEnd(50, 10, 100));
}

TEST(FtpStatusLog, RatioSetting) {
    // Numbers are read and written in the C locale, whatever the program's locale is.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = old ? old : "C";
    // This locale writes a decimal comma, so code that followed it would misread "0.5" and print
    // "0,666667".
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Row {
        const char* text;
        double value;
        bool writeBack;
    };
    // Only values strictly between 0 and 1 with nothing after the number are accepted. Anything
    // else gives 2/3 and asks for the setting to be rewritten, except an empty text, which takes
    // the default quietly.
    const Row rows[] = {
        {"", 2.0 / 3.0, false},     {"0.5", 0.5, false},      {"0.25", 0.25, false},     {"1.5", 2.0 / 3.0, true},
        {"-0.2", 2.0 / 3.0, true},  {"0", 2.0 / 3.0, true},   {"1", 2.0 / 3.0, true},    {"nan", 2.0 / 3.0, true},
        {"1e999", 2.0 / 3.0, true}, {"0,5", 2.0 / 3.0, true}, {"0.5x", 2.0 / 3.0, true},
    };
    for (const Row& r : rows) {
        const StatusRatio got = ParseStatusRatio(r.text);
        EXPECT_DOUBLE_EQ(got.value, r.value) << r.text;
        EXPECT_EQ(got.writeBack, r.writeBack) << r.text;
    }
    EXPECT_EQ(FormatStatusRatio(2.0 / 3.0), "0.666667");
    EXPECT_EQ(FormatStatusRatio(0.5), "0.500000");
    // The locale belongs to the process, so leaving it changed would affect the tests that run
    // later.
    setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace orv::ftp
