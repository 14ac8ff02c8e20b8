/*
 * Checks word splitting, a spell pass over a text buffer, and the Hunspell-backed checker. The
 * session test runs on scripted parts: a checker that knows a fixed set of words, and a prompt
 * that plays back queued answers and logs each question, so the dialogue, the text and the undo
 * history can all be compared exactly. The dictionary tests use real Hunspell: one compares
 * results with the command-line tool, the other writes a small dictionary to a scratch folder.
 */
#include "texteditor/SpellCheck.h"

#include "common/Process.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace orv;
using orv::test::HaveTool;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> out;
    for (auto [start, length] : SplitWords(line)) out.emplace_back(line.substr(size_t(start), size_t(length)));
    return out;
}

// Knows the words it is given; suggests the word in upper case.
class ScriptedChecker : public SpellChecker {
public:
    std::set<std::string> known;
    bool Spell(std::string_view w) override { return known.count(std::string(w)) > 0; }
    std::vector<std::string> Suggest(std::string_view w) override {
        std::string u(w);
        // toupper is undefined for negative values other than EOF, and char may be signed, so
        // bytes from 0x80 up go through unsigned char first.
        for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
        return {u};
    }
};

class ScriptedPrompt : public SpellPrompt {
public:
    std::vector<SpellAnswer> answers;
    std::vector<std::string> asked;
    SpellAnswer Ask(const std::string& word, const std::vector<std::string>&, TextPos pos, int) override {
        asked.push_back(word + "@" + std::to_string(pos.y) + ":" + std::to_string(pos.x));
        // With the queue empty the pass runs on by ignoring, and a question the test did not
        // expect still shows up in asked.
        if (answers.empty()) return {SpellAnswer::Ignore, {}};
        SpellAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

std::string Text(const CCrystalTextBuffer& b) {
    std::string s;
    b.CopyText(0, 0, b.QueryLineCount() - 1, b.QueryLineLength(b.QueryLineCount() - 1), s, "\n");
    return s;
}

void Fill(CCrystalTextBuffer& b, std::string_view text) {
    b.StartEmpty(LINE_END_LF);
    int el, ec;
    std::string crlf;
    // The buffer breaks lines at CR and would keep a lone LF inside a line, so each LF is widened
    // to CR LF first.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    b.RawInsertText(nullptr, 0, 0, crlf, el, ec);
}

}  // namespace

TEST(SpellCheck, SplitsWords) {
    // Apostrophes, plain or U+2019, count inside a word but not around it; web and mail addresses
    // are skipped whole; the invalid byte 0xff separates words. That literal is written in two
    // parts because b, a and d are hex digits and would extend the escape.
    struct Row {
        std::string line;
        std::vector<std::string> words;
    } rows[] = {
        {"don't stop", {"don't", "stop"}},
        {"'quoted' (paren) end.", {"quoted", "paren", "end"}},
        {"see <https://x.org/a> or me@example.com, www.gnu.org now", {"see", "or", "now"}},
        {"na\xc3\xafve caf\xc3\xa9\tx1 2y", {"na\xc3\xafve", "caf\xc3\xa9", "x1", "2y"}},
        {"well-known\xff"
         "bad",
         {"well", "known", "bad"}},
        {"it\xe2\x80\x99s", {"it\xe2\x80\x99s"}},
        {"", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(Words(row.line), row.words) << row.line;

    // A line of a megabyte is split whole.
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "word ";
    // The 100000 short words take 500000 bytes, and the run of x adds one more word of 500000
    // bytes.
    big += std::string(500000, 'x');
    const auto words = SplitWords(big);
    ASSERT_EQ(words.size(), 100001u);
    EXPECT_EQ(words.back().second, 500000);
}

TEST(SpellCheck, SessionReplacesAsOneStepAndCancelTakesBackOnlyItsOwn) {
    ScriptedChecker checker;
    checker.known = {"good", "text"};
    CCrystalTextBuffer buffer;
    Fill(buffer, "skip bda\ngood bda tetx\nxx good xx");
    int el, ec;
    buffer.InsertTextAt(nullptr, 0, 0, "mine ", el, ec, UNDO_TYPING);  // the user's own edit
    const std::string before = Text(buffer);

    {
        ScriptedPrompt prompt;
        prompt.answers = {{SpellAnswer::Replace, "bad"}, {SpellAnswer::Replace, "text"}, {SpellAnswer::IgnoreAll, {}}};
        SpellSession session(buffer, nullptr, checker, prompt);
        EXPECT_EQ(session.Run(1), SpellSession::Result::Finished);
        EXPECT_EQ(prompt.asked, (std::vector<std::string>{"bda@1:5", "tetx@1:9", "xx@2:0"}));
        EXPECT_EQ(Text(buffer), "mine skip bda\ngood bad text\nxx good xx");
        EXPECT_EQ(session.Replacements(), 2);
        TextPos caret;
        ASSERT_TRUE(buffer.UndoLastGroup(caret));  // one step takes back both
        EXPECT_EQ(Text(buffer), before);
    }
    {
        ScriptedPrompt prompt;
        prompt.answers = {{SpellAnswer::Replace, "bad"}, {SpellAnswer::Cancel, {}}};
        SpellSession session(buffer, nullptr, checker, prompt);
        EXPECT_EQ(session.Run(1), SpellSession::Result::Cancelled);
        EXPECT_EQ(Text(buffer), before);
    }
    {
        // Cancel before any replacement: the user's last edit stays.
        ScriptedPrompt prompt;
        prompt.answers = {{SpellAnswer::Cancel, {}}};
        SpellSession session(buffer, nullptr, checker, prompt);
        EXPECT_EQ(session.Run(0), SpellSession::Result::Cancelled);
        EXPECT_EQ(Text(buffer), before);
        TextPos caret;
        ASSERT_TRUE(buffer.UndoLastGroup(caret));
        EXPECT_EQ(Text(buffer), "skip bda\ngood bda tetx\nxx good xx");
    }
}

TEST(SpellCheck, FlagsWhatHunspellFlags) {
    if (!HaveTool("/usr/bin/hunspell")) ORV_SKIP_MISSING() << "hunspell missing";
    std::string aff, dic;
    if (!FindDictionary("en_US.UTF-8", DefaultDictionaryFolders(), aff, dic)) ORV_SKIP_MISSING() << "no en_US";
    std::string error;
    auto checker = HunspellChecker::Open(aff, dic, &error);
    ASSERT_TRUE(checker) << error;

    for (const char* file : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0"}) {
        int code = -1;
        // The -l option lists misspelled words one per line, and -d takes the dictionary path
        // without its four-character ending.
        const auto out =
            RunProcessCapture({"/usr/bin/hunspell", "-d", dic.substr(0, dic.size() - 4), "-l", file}, &code);
        ASSERT_TRUE(out) << file;
        std::vector<std::string> theirs, ours;
        std::istringstream in(*out);
        for (std::string w; std::getline(in, w);) theirs.push_back(w);
        std::istringstream text(orv::test::ReadFile(file));
        for (std::string line; std::getline(text, line);)
            for (const std::string& w : Words(line))
                if (!checker->Spell(w)) ours.push_back(w);
        // Both lists keep text order and repeats, so this compares how the text is split as well
        // as the verdicts.
        EXPECT_EQ(ours, theirs) << file;
        EXPECT_FALSE(theirs.empty()) << file;
    }
}

TEST(SpellCheck, DictionaryInItsOwnEncoding) {
    ScratchDir dir;
    // The escapes are single ISO-8859-1 bytes, while Spell and Suggest work in UTF-8: the byte e9
    // in the file has to match c3 a9 in the query.
    WriteFile(dir / "xx_XX.aff", "SET ISO8859-1\nTRY ea\xe9\n");
    WriteFile(dir / "xx_XX.dic", "2\ncaf\xe9\nna\xefve\n");  // ISO-8859-1 bytes
    std::string aff, dic, wanted;
    ASSERT_TRUE(FindDictionary("xx_XX.UTF-8", {dir.Path().string()}, aff, dic));
    std::string error;
    auto checker = HunspellChecker::Open(aff, dic, &error);
    ASSERT_TRUE(checker) << error;
    EXPECT_TRUE(checker->Spell("caf\xc3\xa9"));
    EXPECT_TRUE(checker->Spell("na\xc3\xafve"));
    EXPECT_FALSE(checker->Spell("cafe"));
    EXPECT_FALSE(checker->Spell("\xe2\x82\xac"));  // not in ISO-8859-1 at all
    const auto s = checker->Suggest("cafe");
    EXPECT_NE(std::find(s.begin(), s.end(), "caf\xc3\xa9"), s.end());

    EXPECT_FALSE(FindDictionary("zz_ZZ", {dir.Path().string()}, aff, dic, &wanted));
    EXPECT_EQ(wanted, "zz_ZZ");
    EXPECT_FALSE(HunspellChecker::Open((dir / "none.aff").string(), dic, &error));
    EXPECT_NE(error.find("none.aff"), std::string::npos);
}
