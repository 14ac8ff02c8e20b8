// The command typed into "Choose Program...": words as a shell splits them, nothing expanded,
// the files as whole arguments in their place.
#include <gtest/gtest.h>

#include "filelist/ProgramChoice.h"

using namespace orv;

namespace {

using Argv = std::vector<std::string>;

TEST(ProgramChoice, CommandBecomesArgvWithTheFilesWhole) {
    // The three names test a space, shell syntax with quotes and a newline, and a leading dash.
    // The first two must come through byte for byte, while "-rf" is expected as "./-rf", so that
    // the started program can't take the file name for an option.
    const Argv files{"/d/a b.txt", "/d/$(touch x);\"q\"\nline", "-rf"};
    struct Case {
        const char* name;
        const char* command;
        Argv expected;
    } cases[] = {
        {"files after the last word",
         "viewer --new",
         {"viewer", "--new", "/d/a b.txt", "/d/$(touch x);\"q\"\nline", "./-rf"}},
        {"quotes and backslashes group words",
         "'/opt/my tool' \"-x y\" a\\ b",
         {"/opt/my tool", "-x y", "a b", "/d/a b.txt", "/d/$(touch x);\"q\"\nline", "./-rf"}},
        {"%F stands for the files",
         "tool %F --end",
         {"tool", "/d/a b.txt", "/d/$(touch x);\"q\"\nline", "./-rf", "--end"}},
        {"%f once only", "tool %f %u", {"tool", "/d/a b.txt", "/d/$(touch x);\"q\"\nline", "./-rf"}},
        {"shell syntax is plain text",
         "echo $(id) ; rm -rf ~ | cat",
         {"echo", "$(id)", ";", "rm", "-rf", "~", "|", "cat", "/d/a b.txt", "/d/$(touch x);\"q\"\nline", "./-rf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Argv argv;
        std::string error;
        ASSERT_TRUE(MakeProgramArgv(c.command, files, argv, &error)) << error;
        EXPECT_EQ(argv, c.expected);
    }
    // Each of these must fail although files are supplied: nothing typed, blanks alone, an
    // unclosed quote of either kind, and "%F" alone, which would put a file where the program's
    // name belongs.
    for (const char* bad : {"", "   ", "tool 'open", "tool \"open", "%F"}) {
        SCOPED_TRACE(bad);
        Argv argv{"stale"};
        std::string error;
        EXPECT_FALSE(MakeProgramArgv(bad, files, argv, &error));
        // The refusal has to come with a text, since false alone does not say what was wrong.
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
