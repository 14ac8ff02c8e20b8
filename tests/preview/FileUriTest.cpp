// The page's URI: whatever bytes a local file name holds, the URI names that file and nothing
// else (a "#" or "?" would otherwise cut the path, a "%" be read as an escape).
#include <gtest/gtest.h>

#include "preview/FileUri.h"

using orv::preview::FileUriOf;

TEST(FileUri, EscapesEveryByteThatWouldChangeTheUrl) {
    struct Row {
        const char* name;
        std::string path;
        const char* uri;
    } rows[] = {
        {"plain", "/home/u/page.html", "file:///home/u/page.html"},
        {"unreserved kept", "/a-b_c.d~e/F9.htm", "file:///a-b_c.d~e/F9.htm"},
        {"space", "/my page.html", "file:///my%20page.html"},
        {"fragment and query marks", "/a#1?x=y.html", "file:///a%231%3Fx%3Dy.html"},
        {"percent is not an escape", "/100%25.html", "file:///100%2525.html"},
        {"UTF-8 bytes", "/caf\xc3\xa9.html", "file:///caf%C3%A9.html"},
        {"bytes that are not UTF-8", "/\xff\x01.html", "file:///%FF%01.html"},
        {"quote and backslash", "/\"a\\b\".html", "file:///%22a%5Cb%22.html"},
    };
    for (const Row& r : rows) EXPECT_EQ(FileUriOf(r.path), r.uri) << r.name;
}
