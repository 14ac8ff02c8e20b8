// Split messages (message/partial): fragment files made at test time from a message built by
// Python's email package, opened in any order, joined once the last one is there, and read the
// same by every later walk; hostile fragment parameters and sets that must never mix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "archives/mail/MimeMessage.h"
#include "archives/mail/PartialStore.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::mail;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Builds one message with attachments and splits its text at line ends into three fragment
// files <stem>-1.eml .. <stem>-3.eml; only the third carries the total. Writes the leaf parts
// as <stem>.parts ("<filename>\t<payload file>" a line).
constexpr const char* kSplitter = R"PY(
import sys, os
from email.message import EmailMessage
out, stem, msgid = sys.argv[1], sys.argv[2], sys.argv[3]
blob = bytes((i * 53 + int(stem[-1], 36)) % 256 for i in range(30000))
m = EmailMessage()
m['From'] = 'sender@example.org'
m['Subject'] = 'split ' + stem
m['Message-ID'] = '<whole-' + stem + '@example.org>'
m.set_content('Body of ' + stem + '\n')
m.add_attachment(blob, maintype='application', subtype='octet-stream', filename=stem + '.bin')
m.add_attachment('line\n' * 300, subtype='plain', filename=stem + '.txt')
text = m.as_string(policy=m.policy.clone(linesep='\n'))
lines = text.splitlines(keepends=True)
cut = [0, len(lines) // 3, 2 * len(lines) // 3, len(lines)]
for k in range(3):
    total = '; total=3' if k == 2 else ''
    head = ('From: sender@example.org\nSubject: split %s (%d/3)\nMessage-ID: <frag%d-%s@example.org>\n'
            'MIME-Version: 1.0\nContent-Type: message/partial; id="%s"; number=%d%s\n\n' % (stem, k + 1, k, stem, msgid, k + 1, total))
    open(os.path.join(out, '%s-%d.eml' % (stem, k + 1)), 'w', newline='').write(head + ''.join(lines[cut[k]:cut[k + 1]]))
with open(os.path.join(out, stem + '.parts'), 'w') as f:
    for i, part in enumerate(p for p in m.walk() if not p.is_multipart()):
        path = os.path.join(out, '%s-%d.payload' % (stem, i))
        open(path, 'wb').write(part.get_payload(decode=True))
        f.write('%s\t%s\n' % (part.get_filename() or '', path))
)PY";

struct PartialLeaf {
    std::string name;
    std::string bytes;
};

class SplitMessages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 missing";
        WriteFile(dir / "split.py", kSplitter);
    }
    std::vector<PartialLeaf> Split(const std::string& stem, const std::string& id) {
        RunTool({"/usr/bin/python3", (dir / "split.py").string(), dir.Path().string(), stem, id}, dir.Path());
        std::vector<PartialLeaf> leaves;
        std::ifstream in(dir / (stem + ".parts"));
        std::string line;
        while (std::getline(in, line)) {
            size_t tab = line.find('\t');
            leaves.push_back({line.substr(0, tab), ReadFile(line.substr(tab + 1))});
        }
        return leaves;
    }
    fs::path Fragment(const std::string& stem, int n) { return dir / (stem + "-" + std::to_string(n) + ".eml"); }
    // Every walk of `file` gives the leaves: listed, counted and each one extracted.
    void ExpectLeaves(const fs::path& file, const std::vector<PartialLeaf>& leaves) {
        SCOPED_TRACE(file.filename().string());
        std::vector<ZIPINFO> entries;
        ASSERT_EQ(ListMimeParts(file, entries), int(leaves.size()));
        EXPECT_EQ(CountMimeParts(file), int(leaves.size()));
        for (size_t i = 0; i < leaves.size(); ++i) {
            if (!leaves[i].name.empty()) {
                EXPECT_EQ(entries[i].name, leaves[i].name);
            }
            EXPECT_EQ(entries[i].unpackedSize, leaves[i].bytes.size());
            fs::path out = dir / "out" / std::to_string(++extractions_);
            fs::create_directories(out);
            ExtractBudget budget;
            fs::path written;
            std::string error;
            ASSERT_TRUE(ExtractMimePart(file, int(i), out, budget, &written, &error)) << error;
            EXPECT_EQ(ReadFile(written), leaves[i].bytes) << entries[i].name;
        }
    }
    size_t StoredSets() {
        size_t n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(parts, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }

    ScratchDir dir;
    ScratchDir state;
    orv::test::ScopedEnv stateHome{"XDG_STATE_HOME", state.Path().string()};
    fs::path parts = state / "Kestrane" / "Orvella" / "parts";
    int extractions_ = 0;
};

TEST_F(SplitMessages, FragmentsOpenedInAnyOrderJoinAndStayReadable) {
    auto leaves = Split("ab", "<set-ab@example.org>");
    ASSERT_EQ(leaves.size(), 3u);
    // Fragments 2 and 3 alone hold no part; 1 completes the set in that same walk.
    EXPECT_EQ(CountMimeParts(Fragment("ab", 2)), 0);
    std::vector<ZIPINFO> entries;
    EXPECT_EQ(ListMimeParts(Fragment("ab", 3), entries), 0);
    EXPECT_EQ(CountMimeParts(Fragment("ab", 2)), 0) << "a fragment stored twice changes nothing";
    ExpectLeaves(Fragment("ab", 1), leaves);
    // Later walks of any of the three files find the joined message again.
    for (int n : {2, 3, 1}) ExpectLeaves(Fragment("ab", n), leaves);
    // The set keeps only its joined message and its total.
    ASSERT_EQ(StoredSets(), 1u);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(*fs::directory_iterator(parts))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CT", "FULL"}));
    struct stat st {};
    ASSERT_EQ(::stat(fs::directory_iterator(parts)->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SplitMessages, IdsThatShareTheirStartNeverMix) {
    auto one = Split("s1", "<abcdefghijklmnop-1@example.org>");
    auto two = Split("s2", "<abcdefghijklmnop-2@example.org>");
    for (int n : {1, 2}) {
        EXPECT_EQ(CountMimeParts(Fragment("s1", n)), 0);
        EXPECT_EQ(CountMimeParts(Fragment("s2", n)), 0);
    }
    ExpectLeaves(Fragment("s2", 3), two);
    ExpectLeaves(Fragment("s1", 3), one);
}

TEST_F(SplitMessages, RefusedFragmentsStoreNothing) {
    struct Case {
        const char* name;
        const char* params;
    };
    const Case cases[] = {
        {"no id", "number=1; total=2"},
        {"no number", "id=\"x\"; total=2"},
        {"number 0", "id=\"x\"; number=0; total=2"},
        {"number past the total", "id=\"x\"; number=3; total=2"},
        {"total 0", "id=\"x\"; number=1; total=0"},
        {"total -1", "id=\"x\"; number=1; total=-1"},
        {"total past 2^31", "id=\"x\"; number=1; total=2147483648"},
        {"number not decimal", "id=\"x\"; number=1a"},
        {"empty id", "id=\"\"; number=1; total=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = dir / "bad.eml";
        WriteFile(file, std::string("MIME-Version: 1.0\nContent-Type: message/partial; ") + c.params +
                            "\n\nContent-Type: text/plain\n\nbody\n");
        EXPECT_EQ(CountMimeParts(file), 0);
        std::vector<ZIPINFO> entries;
        EXPECT_EQ(ListMimeParts(file, entries), 0);
        EXPECT_EQ(StoredSets(), 0u) << "nothing is kept of a refused fragment";
    }
    // A one-fragment set joins at once; a number beyond a stored total is refused.
    WriteFile(dir / "one.eml",
              "MIME-Version: 1.0\nContent-Type: message/partial; id=\"solo\"; number=1; total=1\n\n"
              "Content-Type: text/plain; name=\"a.txt\"\n\nhello\n");
    std::vector<ZIPINFO> entries;
    ASSERT_EQ(ListMimeParts(dir / "one.eml", entries), 1);
    EXPECT_EQ(entries[0].name, "a.txt");
}

TEST_F(SplitMessages, AJoinedMessageHoldingAPieceOfItselfEndsCleanly) {
    // The joined message is itself a fragment of the same id: it is read once, not into itself.
    std::string inner = "Content-Type: message/partial; id=\"loop\"; number=1; total=1\n\nsomething\n";
    WriteFile(dir / "loop.eml",
              "MIME-Version: 1.0\nContent-Type: message/partial; id=\"loop\"; number=1; total=1\n\n" + inner);
    EXPECT_EQ(CountMimeParts(dir / "loop.eml"), 0);
    EXPECT_EQ(CountMimeParts(dir / "loop.eml"), 0);
}

TEST_F(SplitMessages, OldSetsExpireAndTheStoreIsBounded) {
    auto leaves = Split("old", "<old@example.org>");
    EXPECT_EQ(CountMimeParts(Fragment("old", 1)), 0);
    EXPECT_EQ(CountMimeParts(Fragment("old", 2)), 0);
    ASSERT_EQ(StoredSets(), 1u);
    // A set untouched for longer than the limit goes at the next walk that meets a fragment.
    fs::path set = *fs::directory_iterator(parts);
    struct utimbuf old {};
    old.actime = old.modtime = std::time(nullptr) - 31 * 24 * 3600;
    ASSERT_EQ(::utime(set.c_str(), &old), 0);
    EXPECT_EQ(CountMimeParts(Fragment("old", 3)), 0) << "fragments 1 and 2 expired with their set";
    EXPECT_EQ(CountMimeParts(Fragment("old", 1)), 0);
    EXPECT_EQ(CountMimeParts(Fragment("old", 2)), int(leaves.size()));

    // The store's size: what a sweep counts, each file at least one block.
    EXPECT_GE(SweepPartialStore(parts), ReadFile(set / "FULL").size());
    PartialStoreLimits none;
    none.maxAge = std::chrono::seconds(-1);
    SweepPartialStore(parts, none);
    EXPECT_EQ(StoredSets(), 0u);
}

}  // namespace
