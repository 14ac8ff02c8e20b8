#include <gtest/gtest.h>

#include "ftp/FtpConnection.h"
#include "ftp/FtpReplyAssembler.h"
#include "ftp/NameFilter.h"

namespace orv::ftp {
namespace {

std::vector<std::string> Drain(FtpReplyAssembler& a) {
    std::vector<std::string> out;
    while (a.HasReply()) out.push_back(a.TakeFront());
    return out;
}

TEST(FtpReplyAssembler, StreamCutAtEveryByteGivesTheSameReplies) {
    const std::string stream =
        "220-Welcome\r\n"
        " 230 indented text\r\n"          // text that starts with a space
        "123 inner line with a code\r\n"  // another code inside: text (RFC 959)
        "220 done\r\n"
        "\xff\xf4\xff\xf2"  // Telnet IP and DM glued before a reply
        "331 Password required\r\n"
        "230-a\n"       // LF-only lines
        "\xff\xfd\x03"  // Telnet DO SUPPRESS-GO-AHEAD inside a reply
        "230 b\n"
        "\xff\xfa\x18\x01\xff\xf0"  // a subnegotiation
        "257 \"/a\xff\xff"
        "b\" is the folder.\r\n"  // IAC IAC: one byte 0xFF
        "226 Transfer complete.\r\n";
    const std::vector<std::string> want = {
        "220 Welcome\n230 indented text\n123 inner line with a code\ndone",
        "331 Password required",
        "230 a\nb",
        "257 \"/a\xff"
        "b\" is the folder.",
        "226 Transfer complete.",
    };
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        FtpReplyAssembler a;
        ASSERT_TRUE(a.Feed(stream.data(), cut));
        ASSERT_TRUE(a.Feed(stream.data() + cut, stream.size() - cut));
        ASSERT_EQ(Drain(a), want) << "cut at " << cut;
    }
    FtpReplyAssembler bytes;
    for (char c : stream) ASSERT_TRUE(bytes.Feed(&c, 1));
    EXPECT_EQ(Drain(bytes), want);
}

TEST(FtpReplyAssembler, TheSpecimenRepliesAndOddBytes) {
    struct Row {
        std::string in;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        {"230-Welcome\r\n the middle\r\n230 final\r\n", {"230 Welcome\nthe middle\nfinal"}},
        // The same code with "-" inside the reply adds text; only "code space" ends it.
        {"220-one\r\n220-two\r\n220 three\r\n", {"220 one\ntwo\nthree"}},
        {"220\r\n", {"220"}},
        {std::string("200 ok\0junk\r\n", 13), {"200 ok"}},  // a NUL ends the line's text
        {"200 first\r\n200 sec", {"200 first"}},            // the unterminated rest waits
    };
    for (const Row& r : rows) {
        FtpReplyAssembler a;
        ASSERT_TRUE(a.Feed(r.in.data(), r.in.size()));
        EXPECT_EQ(Drain(a), r.want) << r.in;
    }
    FtpReplyAssembler rest;
    rest.Feed("200 first\r\n200 sec", 18);
    rest.Feed("ond\r\n", 5);
    EXPECT_EQ(Drain(rest), (std::vector<std::string>{"200 first", "200 second"}));
    // A peer that never ends its line or its multi-line reply is cut off.
    FtpReplyAssembler flood;
    const std::string chunk(64 * 1024, 'x');
    bool ok = true;
    for (int i = 0; i < 40 && ok; ++i) ok = flood.Feed(chunk.data(), chunk.size());
    EXPECT_FALSE(ok);
    FtpReplyAssembler endless;
    ok = endless.Feed("220-x\r\n", 7);
    const std::string line = std::string(1000, 't') + "\r\n";
    for (int i = 0; i < 2000 && ok; ++i) ok = endless.Feed(line.data(), line.size());
    EXPECT_FALSE(ok);
}

TEST(FtpReplyAssembler, SplitReply) {
    struct Row {
        const char* in;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {"220 Ready", 220, "Ready"},
        {"250-x", 250, "x"},
        {"220", 220, ""},  // a bare code is a reply
        {"22", 0, ""},
        {"220x", 0, ""},
        {"abc def", 0, ""},
        {"", 0, ""},
        {"226 ", 226, ""},
    };
    for (const Row& r : rows) {
        std::string codeText, text;
        EXPECT_EQ(SplitReply(r.in, codeText, text), r.code) << r.in;
        EXPECT_EQ(text, r.text) << r.in;
    }
}

TEST(FtpProtocolText, PasvPortPwdAndAddress) {
    struct Pasv {
        const char* reply;
        bool ok;
        const char* host;
        int port;
    };
    const Pasv pasv[] = {
        {"Entering Passive Mode (10,0,0,7,195,80).", true, "10.0.0.7", 50000},
        {"=(127,0,0,1,4,1)", true, "127.0.0.1", 1025},
        // Without parentheses the numbers start at the first digit (RFC 1123 4.1.2.6).
        {"Entering Passive Mode 10,0,0,7,195,80", true, "10.0.0.7", 50000},
        {"Entering Passive Mode 10,0,0,7,195,80. Go ahead", true, "10.0.0.7", 50000},
        {"(10,0,0,7,195,80", true, "10.0.0.7", 50000},  // an opening parenthesis alone
        {"Entering Passive Mode", false, "", 0},
        {"Entering Passive Mode 10,0,0,7,195", false, "", 0},
        {"Mode 2 is 10,0,0,7,195,80", false, "", 0},  // the first digit does not start the numbers
        {"(10,0,0,7,195,80,9)", false, "", 0},        // a seventh number inside the parentheses
        {"(10,0,0,7,300,80)", false, "", 0},          // a number over 255
        {"(10,0,0,7,195)", false, "", 0},
        {"(10,0,0,7,1a,80)", false, "", 0},
        {"(10,0,0,7,0,0)", false, "", 0},  // port 0
    };
    for (const Pasv& r : pasv) {
        std::string host;
        int port = 0;
        ASSERT_EQ(ParsePasvReply(r.reply, host, port), r.ok) << r.reply;
        if (r.ok) {
            EXPECT_EQ(host, r.host);
            EXPECT_EQ(port, r.port);
        }
    }
    EXPECT_EQ(MakePortArgument("192.168.1.5", 4660), "192,168,1,5,18,52");
    EXPECT_EQ(ParsePwdReply("\"/pub/incoming\" is the current directory"), "/pub/incoming");
    EXPECT_EQ(ParsePwdReply("\"/a \"\"q\"\" b\" created"), "/a \"q\" b");
    EXPECT_EQ(ParsePwdReply("no quotes here"), "");

    struct Addr {
        const char* address;
        const char* host;
        const char* folder;
    };
    const Addr addrs[] = {
        {"ftp.example.org", "ftp.example.org", ""},
        {"ftp.example.org/pub/incoming", "ftp.example.org", "/pub/incoming"},
        {"ftp.example.org\\pub\\incoming", "ftp.example.org", "/pub/incoming"},
        {"ftp.example.org/", "ftp.example.org", "/"},
        {"ftp://ftp.example.org/pub", "ftp://ftp.example.org", "/pub"},  // a double slash stops the split
        {"host//abs/dir", "host//abs", "/dir"},                          // only the levels after the double slash
    };
    for (const Addr& a : addrs) {
        const FtpAddressParts p = SplitFtpAddress(a.address);
        EXPECT_EQ(p.host, a.host) << a.address;
        EXPECT_EQ(p.folder, a.folder) << a.address;
    }
    EXPECT_EQ(MaskCommandLine("PASS", "PASS s3cret"), "PASS ********");
    EXPECT_EQ(MaskCommandLine("pass s3cret", "pass s3cret"), "PASS ********");  // a QUOTE line
    EXPECT_EQ(MaskCommandLine("PASSIVE", "PASSIVE"), "PASSIVE");
    EXPECT_EQ(MaskCommandLine("USER", "USER anna"), "USER anna");
}

// A link's size from the answers to SIZE and the facts of MLST, as the replies arrive assembled
// (lines joined by LF, the first line's and the last line's codes taken off). Only a regular
// file's size counts.
TEST(FtpProtocolText, LinkSizesFromSizeAndMlstReplies) {
    EXPECT_EQ(ParseSizeReply("100000"), 100000u);
    EXPECT_EQ(ParseSizeReply(" 42 bytes"), 42u);
    EXPECT_EQ(ParseSizeReply("ten"), std::nullopt);
    EXPECT_EQ(ParseSizeReply(""), std::nullopt);
    struct Row {
        const char* what;
        std::string text;
        std::optional<uint64_t> size;
    };
    const Row mlst[] = {
        {"pyftpdlib",
         "Listing \"/pub/f.bin\":\n type=file;size=100000;modify=20200517102000;perm=r; /pub/f.bin\nEnd MLST.", 100000},
        {"fact names in any case", "x\n Type=File;Size=7; /f\nEnd", 7},
        {"the blank before the facts gone", "Listing /f\ntype=file;size=8; /f\nEnd", 8},
        {"a path with blanks", "x\n type=file;size=3; /a b;c=d\nEnd", 3},
        {"the link's own facts", "x\n type=OS.unix=slink:/t;size=10; /f\nEnd", std::nullopt},
        {"a folder", "x\n type=dir;size=4096; /d\nEnd", std::nullopt},
        {"no size fact", "x\n type=file;modify=20200101000000; /f\nEnd", std::nullopt},
        {"a size that is no number", "x\n type=file;size=1e5; /f\nEnd", std::nullopt},
        {"no facts line", "Listing /f\nEnd", std::nullopt},
    };
    for (const Row& row : mlst) EXPECT_EQ(ParseMlstFileSize(row.text), row.size) << row.what;
}

TEST(FtpNameFilter, WildcardsSuffixesAndLists) {
    EXPECT_EQ(MatchWildcard("a?c", "abc"), 0);
    EXPECT_EQ(MatchWildcard("[!a]*", "abc"), 1);
    EXPECT_EQ(MatchWildcard("*", ""), 0);
    EXPECT_EQ(MatchWildcard("*", ".hidden/x"), 0);  // no flags: "*" matches "/" and a leading "."
    EXPECT_EQ(MatchWildcard("\\*", "*"), 0);
    EXPECT_EQ(MatchWildcard("[ab", "[ab"), 0);
    EXPECT_TRUE(MatchSuffix("notes.txt", "txt"));
    EXPECT_FALSE(MatchSuffix("tx", "txt"));
    const PatternList include = SplitFilterText("*.HTM;*.txt");
    EXPECT_EQ(include, (PatternList{"*.htm", "*.txt"}));
    // ", " cuts twice: the empty piece between stays in the list.
    const PatternList exclude = SplitFilterText("*.tmp, *.bak");
    EXPECT_EQ(exclude, (PatternList{"*.tmp", "", "*.bak"}));
    struct Row {
        const char* name;
        bool withInclude, withExclude;
        bool accepted;
    };
    const Row rows[] = {
        {"index.htm", true, false, true},  {"a.gif", true, false, false},
        {"x.tmp", false, true, false},     {"x.doc", false, true, true},  // the empty piece excludes nothing
        {"dir/x.bak", false, true, false}, {"n.txt", true, true, true},
        {"n.bak", true, true, false},      {"anything", false, false, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsNameAccepted(r.name, r.withInclude ? &include : nullptr, r.withExclude ? &exclude : nullptr),
                  r.accepted)
            << r.name;
    const PatternList plain = {"txt"};
    EXPECT_TRUE(IsNameAccepted("notes.txt", &plain, nullptr));  // no wildcard: a suffix
}

}  // namespace
}  // namespace orv::ftp
