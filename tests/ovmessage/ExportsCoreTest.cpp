// The library shows exactly its entries: the eight exports and the two message entries.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace {

// Lists the symbols that the built library defines for others, using nm, and compares the whole
// set of names, so a missing entry fails the test just as an extra one does.
TEST(OvMessageLibrary, ExportsExactlyItsEntriesByName) {
    auto so = orv::test::ProgramDir() / "libOVMessage.so";
    ASSERT_TRUE(std::filesystem::exists(so)) << so;
    int rc = -1;
    auto out = orv::RunProcessCapture({"/usr/bin/nm", "-D", "--defined-only", so.string()}, &rc);
    ASSERT_TRUE(out);
    ASSERT_EQ(rc, 0);
    std::set<std::string> names;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (type == "A") continue;  // the version node itself
        // A versioned symbol reads like Confirm@@NODE, and only the part before the first @ is
        // kept. Without an @, find returns npos and substr keeps the whole name.
        names.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(names, (std::set<std::string>{"MessageDisplayAdd", "MessageDisplayExtract", "MessageDisplayFIZI",
                                            "Confirm", "CreateProgress", "InitProgress", "MessageDelete",
                                            "ProgressPump", "ProgressPostMessage", "ProgressSendMessage"}));
}

}  // namespace
