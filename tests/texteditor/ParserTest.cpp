/*
 * Checks the line parsers that colour source text, and the tables and state cache they work with.
 * A parser takes the state left by the line above, fills in colour blocks when given an array, and
 * returns the state for the line below. The golden tests turn blocks into one letter per character
 * and carry the state from row to row. The broader tests run every parser of SourceTypeTable over
 * installed files, a huge line and random bytes, and compare the returned state with and without
 * blocks. The last test edits a buffer under a ParseStateCache and checks which states are still
 * known.
 */
#include "texteditor/SourceTypes.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/parsers/KeywordTables.h"
#include "texteditor/parsers/ParseStateCache.h"
#include "texteditor/parsers/SyntaxParser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace orv;
namespace fs = std::filesystem;

namespace {

// What one parsed line yields: its blocks, and the state to hand to the next line.
struct Parsed {
    std::vector<ColorBlock> blocks;
    ParseState state;
};

// Parses a single line from a given state. The length is passed explicitly, so the parser gets no
// help from a terminating NUL.
Parsed Parse(ParseLineProc proc, ParseState state, const std::string& line) {
    Parsed p;
    p.state = ParseLineToBlocks(proc, state, line.data(), static_cast<int>(line.size()), p.blocks);
    return p;
}

// One letter per character: the colour that the blocks give it (a later block at the same
// position wins). n normal, k keyword, f function name, c comment, # number, o operator,
// s string, p preprocessor/tag, 1 user1, 2 user2.
std::string Render(const std::vector<ColorBlock>& blocks, size_t len) {
    // Indexed by colour number, so the order of the letters must match the colour constants: 2
    // gives n, 7 gives k, 11 gives o. A colour number above 15 has no letter here.
    static const char codes[] = "wbnmeSTkfc#osp12";
    std::string s(len, '?');
    size_t b = 0;
    int color = SCI_NORMALTEXT;
    // The inner loop takes every block that starts at or before i, so the last one at a position
    // sets its colour. With {4, 2} and {4, 8}, character 4 comes out as f. Characters before the
    // first block are normal.
    for (size_t i = 0; i < len; ++i) {
        while (b < blocks.size() && blocks[b].charPos <= int(i)) color = blocks[b++].colorIndex;
        s[i] = codes[color];
    }
    return s;
}

// One row of a golden test: the line, its expected letters, one per character, and the state the
// parser must return after it.
struct Golden {
    const char* line;
    const char* colors;
    ParseState stateAfter;
};

// Runs consecutive lines, each starting from the state the previous one returned.
void CheckLines(ParseLineProc proc, std::initializer_list<Golden> lines, ParseState state = 0) {
    for (const Golden& g : lines) {
        std::string line = g.line;
        Parsed p = Parse(proc, state, line);
        EXPECT_EQ(Render(p.blocks, line.size()), g.colors) << "line: " << line;
        EXPECT_EQ(p.state, g.stateAfter) << "line: " << line;
        // The same line is parsed again from the same incoming state with no block array; asking
        // for blocks must not change the state.
        EXPECT_EQ(proc(state, line.data(), int(line.size()), nullptr), p.state) << "without blocks: " << line;
        state = p.state;
    }
}

}  // namespace

// Compares the raw block lists, which the letter tests cannot do, since Render hides blocks that a
// later one at the same position overrides.
TEST(Parsers, WorkedExamplesGiveTheExactBlocks) {
    Parsed c = Parse(ColorizeLineC, 0, "x = foo(1);");
    // The list opens with a normal block at 0. A word may get a normal block first and its real
    // colour at the same position after it: foo has {4, 2} and then {4, 8}, the digit {8, 2} and
    // then {8, 10}.
    std::vector<ColorBlock> expected = {{0, 2}, {0, 2},  {1, 11}, {2, 11}, {3, 11}, {4, 2},
                                        {4, 8}, {7, 11}, {8, 2},  {8, 10}, {9, 11}, {10, 11}};
    EXPECT_EQ(c.blocks, expected);
    EXPECT_EQ(c.state, 0u);

    // The C++ literal ends in one real backslash, which carries the directive on to the next line.
    Parsed d = Parse(ColorizeLineC, 0, "#define X\\");
    EXPECT_EQ(d.blocks, (std::vector<ColorBlock>{{0, 2}, {0, 11}, {0, 13}, {0, 13}}));
    EXPECT_EQ(d.state, ParseState(PS_DIRECTIVE));

    // The "<" of the closing tag, at 7, has no block of its own and keeps the text colour from 3;
    // the slash at 8 starts the next block.
    Parsed h = Parse(ColorizeLineHtml, 0, "<P>text</P>");
    EXPECT_EQ(h.blocks,
              (std::vector<ColorBlock>{{0, 2}, {0, 11}, {1, 13}, {1, 7}, {2, 11}, {3, 2}, {8, 13}, {9, 7}, {10, 11}}));
    EXPECT_EQ(h.state, 0u);
}

TEST(Parsers, CRules) {
    CheckLines(ColorizeLineC, {
                                  {"#define X\\", "pppppppppp", PS_DIRECTIVE},
                                  {"next line", "ppppppppp", 0},
                                  {"/**/ x", "ccccon", 0},
                                  {"a /*/ b", "noccccc", PS_BLOCK_COMMENT},
                                  {"}", "n", PS_BLOCK_COMMENT},  // one character: not scanned
                                  {"z */ y", "ccccon", 0},
                                  {"c = 'x';", "nooossso", 0},
                                  {"it's", "nnon", 0},
                                  {"a.b 3.14 .5", "nono####onn", 0},
                                  {"1.5e3 0x1G 0x1f", "#####onnnno####", 0},
                                  {"foo (1) bar", "fffoo#oonnn", 0},
                                  {"s = \"ab\\\"c\" + 1", "nooosssssssooo#", 0},
                                  {"// c\\", "ccccc", PS_LINE_COMMENT},
                                  {"still comment", "ccccccccccccc", 0},
                                  {"#include <stdio.h> /* x */ y", "pppppppppppppppppppcccccccpp", 0},
                                  {"#a /*/ b", "pppcccpp", 0},
                                  {"s = \"open\\", "nooossssss", PS_STRING},
                                  {"x", "n", 0},  // a continued string ends at a one-character line
                                  {"int main(void) {", "kkkokkkkokkkkooo", 0},
                                  {"  LPTSTR p;", "oo111111ono", 0},
                              });
}

TEST(Parsers, MarkupRules) {
    // A tag left open at the line end returns PS_DIRECTIVE, so " title=y>z" is still coloured as
    // part of the tag until its ">". A known entity gets its own colour, while after "&zork" the
    // rest of the line is normal.
    CheckLines(ColorizeLineHtml,
               {
                   {"<META HTTP-EQUIV=\"refresh\" content=5>", "okkkkp1111111111psssssssssp1111111p#o", 0},
                   {"<foo bar=\"1\" id=2>", "oppppppppssspppppo", 0},  // unknown tag absorbs
                   {"a &nbsp; b &zork c; d", "noo2222oonoonnnnnnnnn", 0},
                   {"<a href=\"x\"", "okp1111psss", PS_DIRECTIVE},
                   {" title=y>z", "ppppppppon", 0},
                   {"<!-- c -->x", "ccccccccccn", 0},
                   {"<? php ?>z", "fffffffffn", 0},
                   {"<b <% x %> c>", "okpfffffffppo", 0},
                   {"<a", "ok", PS_DIRECTIVE},
                   {"x", "n", 0},  // one character drops the tag state
                   {"<!--", "cccc", PS_BLOCK_COMMENT},
                   {"-->", "ccc", 0},
               });
    // In the first row "%>" stands inside a comment and does not end the script, so PS_SCRIPT
    // carries over; the "%>" of the second row does end it.
    CheckLines(ColorizeLineAsp, {
                                    {"<% x = 1 ' note %>", "nnnnnnnnnccccccccc", PS_SCRIPT},
                                    {"still script %> out", "nnnnnnnnnnnnnnnonnn", 0},
                                    {"<% Dim a(\"q\") %>", "nnnkkknfnsssnnnn", 0},
                                });
    CheckLines(ColorizeLinePhp, {
                                    {"<?php $a = 1; ?>", "nnnnnnn1111#nnnn", 0},
                                    {"<? /* c", "nnncccc", PS_PHP_SCRIPT | PS_BLOCK_COMMENT},
                                    {"still */ echo(\"x\"); // c", "ccccccccnkkkknsssnnncccc", PS_PHP_SCRIPT},
                                    {"more ?> <b>", "nnnnnnnooko", 0},
                                });
    // An apostrophe straight after a letter, as in "it's", is plain text; after a space it starts
    // a string to the line end. That string is not carried on, whereas an open double quote
    // returns PS_STRING.
    CheckLines(ColorizeLineSgml, {
                                     {"<a b='1'>it's here", "oppppsssonnnnnnnnn", 0},
                                     {"line \"open", "nnnnnsssss", PS_STRING},
                                     {"still\" 12 <x/>", "sssssso##ooppo", 0},
                                     {"{tag}12 x 34", "okkko##onnnn", 0},
                                     {"<?xml version=\"1.0\"?>", "opppppppppppppssssspo", 0},
                                     {"don 't", "nnnnss", 0},  // a lone apostrophe runs to the line end
                                 });
}

// Each CheckLines call starts again from state 0, so no language inherits an open comment or
// string from the one before.
TEST(Parsers, OtherLanguageRules) {
    // The spelling of a keyword matters here: "Print" is coloured and "PRINT" is not. A remark is
    // found in both cases shown, at the start of a line or after code.
    CheckLines(ColorizeLineBasic, {
                                      {"PRINT 'comment", "nnnnnossssssss", 0},
                                      {"rem a note", "cccccccccc", 0},
                                      {"x = 1 REM c", "nooo#occccc", 0},
                                      {"Print \"hi\" : foo(2)", "kkkkkossssooofffo#o", 0},
                                  });
    // REM has to be a whole word, so "REMARK" starts no comment. A command is also recognised with
    // its extension, as "xcopy.exe" is.
    CheckLines(ColorizeLineBatch, {
                                      {"  :label here", "oop11111ppppp", 0},
                                      {"REMARK xcopy.exe", "nnnnnno111111111", 0},
                                      {"rem comment", "ccccccccccc", 0},
                                      {"echo \"open", "kkkkosssss", 0},
                                      {"dir", "kkk", 0},
                                  });
    // A c in the first column makes the whole line a comment, even when it begins the word "call";
    // code therefore starts further in, as in the second row.
    CheckLines(ColorizeLineFortran, {
                                        {"call foo", "cccccccc", 0},
                                        {"      x = 1 ! c", "oooooonooo#occc", 0},
                                    });
    // The star of "(*)" cannot serve both to open and to close, so the comment stays open; "(**)"
    // has two stars and closes.
    CheckLines(ColorizeLinePascal, {
                                       {"(*) x", "ccccc", PS_BLOCK_COMMENT},
                                       {"still *) begin", "ccccccccokkkkk", 0},
                                       {"(**) end", "ccccokkk", 0},
                                   });
    CheckLines(ColorizeLineLisp, {
                                     {"(defun foo (a) (bar a))", "okkkkkonnnoonooonnnonoo", 0},
                                     {"(setq x (car y)) ; c", "okkkkonookkkonoooccc", 0},
                                     {";| block", "cccccccc", PS_BLOCK_COMMENT},
                                 });
    // A word directly before "$" takes the function colour, and "%" starts a comment even without
    // a space before it.
    CheckLines(ColorizeLineTex, {{"\\section{x} word$ a%c", "okkkkkkkonooffffooncc", 0}});
    CheckLines(ColorizeLineDcl, {
                                    {"mytile : dialog {", "ffffffoookkkkkkoo", 0},
                                    {"  label = \"x\";", "oo22222ooossso", 0},
                                });
    // The "#" inside the string does not start a comment; the one after the semicolon does.
    CheckLines(ColorizeLinePerl, {
                                     {"my $x = \"a#b\"; # c", "kkookooosssssooccc", 0},
                                     {"print foo(1);", "kkkkkofffo#oo", 0},
                                 });
    // A backslash at the line end keeps the string open, so the next line starts as a string and
    // its quote closes it.
    CheckLines(ColorizeLinePython, {
                                       {"def f(x): return len(x) # c", "kkkofonoookkkkkko222onooccc", 0},
                                       {"s = \"a\\", "nooosss", PS_STRING},
                                       {"b\"", "ss", 0},
                                   });
}

// The tables are arrays of C strings, in which a forgotten comma joins two neighbouring words into
// one without a compile error. The total would then be one lower, which these counts catch.
TEST(Parsers, KeywordTablesHaveTheirEntryCounts) {
    namespace kw = keywords;
    // Counts up to the null pointer that must end each table; without it the loop would run past
    // the array.
    auto count = [](const char* const* t) {
        int n = 0;
        while (t[n]) ++n;
        return n;
    };
    struct {
        const char* const* table;
        int entries;
    } rows[] = {{kw::CppKeywords, 109},
                {kw::CppUserTypes, 21},
                {kw::HtmlTags, 77},
                {kw::HtmlAttributes, 57},
                {kw::HtmlEntities, 101},
                {kw::BasicKeywords, 159},
                {kw::BatchInternalCommands, 93},
                {kw::BatchExternalCommands, 66},
                {kw::DclTiles, 20},
                {kw::DclPredefinedTiles, 18},
                {kw::DclAttributes, 31},
                {kw::FortranKeywords, 205},
                {kw::JavaKeywords, 50},
                {kw::LispFunctions, 226},
                {kw::PascalKeywords, 51},
                {kw::PerlKeywords, 222},
                {kw::PhpKeywords, 51},
                {kw::PhpWordOperators, 3},
                {kw::PhpConstants, 2},
                {kw::PythonKeywords, 28},
                {kw::PythonSysNames, 37},
                {kw::PythonSpecialNames, 53},
                {kw::RexxKeywords, 57},
                {kw::RexxObjectWords, 10},
                {kw::RcKeywords, 6},
                {kw::RcUserWords, 2},
                {kw::SgmlTags, 55},
                {kw::SgmlAttributes, 4},
                {kw::ShellKeywords, 28},
                {kw::ShellCommands, 8},
                {kw::SiodFunctions, 70},
                {kw::SiodMathWords, 9},
                {kw::SiodSpecialNames, 203},
                {kw::SqlKeywords, 17},
                {kw::SqlTypes, 10},
                {kw::TclKeywords, 14},
                {kw::TexCommands, 521},
                {kw::LatexCommands, 291}};
    for (auto& r : rows) EXPECT_EQ(count(r.table), r.entries);
    // The hash tables answer like the linear lookup, case rules included.
    WordTable exact(kw::CppKeywords, false), folded(kw::PerlKeywords, true);
    // The words mix keywords, other words and changed case, so both hits and misses are compared.
    // The last argument of IsWordInTable must match the flag given to the WordTable: false for
    // exact case, true for ignoring it.
    for (const char* w : {"while", "While", "class", "foo", "transient", "main"}) {
        int n = int(std::strlen(w));
        EXPECT_EQ(exact.Contains(w, n), IsWordInTable(kw::CppKeywords, w, n, false)) << w;
        EXPECT_EQ(folded.Contains(w, n), IsWordInTable(kw::PerlKeywords, w, n, true)) << w;
    }
    // Fixed answers as well, since the comparisons above would also pass if both lookups were
    // wrong in the same way.
    EXPECT_TRUE(folded.Contains("WHILE", 5));
    EXPECT_FALSE(exact.Contains("While", 5));
}

TEST(Parsers, NumberTest) {
    // The first character must be a digit, which rules out ".5" and "a1". After it, dots, e, plus
    // and minus are accepted without checking the form, so "1..e" and "1-2" pass. Hexadecimal
    // needs a lower-case x and at least one digit, and no other letters: "0x", "0X1F" and "0x1G"
    // fail.
    struct {
        const char* word;
        bool number;
    } rows[] = {{"0x", false}, {"0x1F", true}, {"0X1F", false}, {"0x1G", false}, {"1e+5", true}, {"3.14", true},
                {"1-2", true}, {"1..e", true}, {".5", false},   {"a1", false},   {"7", true}};
    for (auto& r : rows) EXPECT_EQ(IsSyntaxNumber(r.word, int(std::strlen(r.word))), r.number) << r.word;
}

namespace {

// Collects real files from usual system directories, at most 84 in all. Missing directories and
// scripts are skipped, so the set differs between machines.
std::vector<fs::path> Corpus() {
    std::vector<fs::path> files;
    // Adds up to max files of one directory; an empty ext would accept every name.
    auto take = [&](const fs::path& dir, const std::string& ext, size_t max, bool recursive) {
        if (!fs::is_directory(dir)) return;
        size_t n = 0;
        auto consider = [&](const fs::directory_entry& e) {
            if (n >= max || !e.is_regular_file()) return;
            if (!ext.empty() && e.path().extension() != ext) return;
            // Large files would slow the test, as every file goes through every parser, and
            // unreadable ones could give no text.
            if (fs::file_size(e.path()) > 400000 || ::access(e.path().c_str(), R_OK) != 0) return;
            files.push_back(e.path());
            ++n;
        };
        std::error_code ec;
        if (recursive) {
            // The count is also tested in the loop condition, so a large tree is not walked
            // further once max files are found.
            for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
                 it != fs::recursive_directory_iterator() && n < max; it.increment(ec))
                consider(*it);
        } else {
            for (auto& e : fs::directory_iterator(dir, ec)) consider(e);
        }
    };
    take("/usr/include", ".h", 25, false);
    take("/usr/lib/python3.11", ".py", 25, false);
    take("/usr/share/perl/5.36", ".pm", 15, false);
    take("/usr/share/doc", ".html", 10, true);
    take("/usr/share/mime/packages", ".xml", 3, false);
    take("/etc/fonts", ".conf", 2, false);
    for (const char* script : {"/usr/bin/bzdiff", "/usr/bin/zgrep", "/usr/bin/gunzip", "/usr/bin/ldd"})
        if (fs::exists(script)) files.emplace_back(script);
    return files;
}

// Splits at "\n" only, so a carriage return stays in its line.
std::vector<std::string> FileLines(const fs::path& p) {
    std::string all = orv::test::ReadFile(p);
    std::vector<std::string> lines;
    size_t start = 0;
    // The "<=" gives the piece after the last line feed too: "a\nb\n" yields "a", "b" and an empty
    // line, and an empty file yields one empty line.
    while (start <= all.size()) {
        size_t nl = all.find('\n', start);
        if (nl == std::string::npos) nl = all.size();
        lines.push_back(all.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

// For every parser and every line of real files: the state with blocks equals the state
// without them (the view computes the lines above the drawn ones without blocks), blocks never
// go backwards and stay within the line, and a state kept per line lets colouring restart from
// any line with the same result as parsing from the top.
TEST(Parsers, StatesAreTheSameWithAndWithoutBlocksOnRealFiles) {
    std::vector<fs::path> files = Corpus();
    // With few or no files the loops below would pass having checked next to nothing.
    ASSERT_GE(files.size(), 20u);
    SourceTypeTable types;
    std::vector<ColorBlock> blocks;
    for (int row = 0; row < types.RowCount(); ++row) {
        ParseLineProc proc = types.Row(row).parse;
        SCOPED_TRACE(types.Row(row).name);
        // Counted per parser across all files; after five mismatches no more lines are parsed for
        // it, which keeps a broken parser from flooding the output.
        int mismatches = 0;
        for (const fs::path& f : files) {
            std::vector<std::string> lines = FileLines(f);
            std::vector<ParseState> cookies;
            // Two separate chains over the same lines, one with blocks and one without. Each is
            // fed its own result, so a difference that shows up only later is still found.
            ParseState drawn = 0, computed = 0;
            for (size_t i = 0; i < lines.size() && mismatches < 5; ++i) {
                const std::string& l = lines[i];
                ParseState withBlocks = ParseLineToBlocks(proc, drawn, l.data(), int(l.size()), blocks);
                computed = proc(computed, l.data(), int(l.size()), nullptr);
                if (withBlocks != computed) {
                    ADD_FAILURE() << f << ":" << i + 1 << " with blocks 0x" << std::hex << withBlocks << " without 0x"
                                  << computed;
                    ++mismatches;
                }
                for (size_t b = 1; b < blocks.size(); ++b)
                    ASSERT_GE(blocks[b].charPos, blocks[b - 1].charPos) << f << ":" << i + 1;
                // One past the line length is allowed for the last block.
                if (!blocks.empty()) ASSERT_LE(blocks.back().charPos, int(l.size()) + 1) << f << ":" << i + 1;
                drawn = withBlocks;
                cookies.push_back(computed);
            }
            // Restart from the middle with the kept state.
            if (lines.size() > 4 && mismatches == 0) {
                // cookies[i] is the state after line i, so line mid starts from cookies[mid - 1].
                // With 10 lines, mid is 5 and parsing restarts from cookies[4]. The check for
                // mismatches matters: after an early stop cookies would be shorter than lines.
                size_t mid = lines.size() / 2;
                ParseState s = cookies[mid - 1];
                for (size_t i = mid; i < lines.size(); ++i) s = proc(s, lines[i].data(), int(lines[i].size()), nullptr);
                EXPECT_EQ(s, cookies.back()) << f;
            }
        }
    }
}

TEST(Parsers, HugeLinesAndLongUnterminatedConstructs) {
    // A 1 MB minified line: bounded blocks, no crash, same state without blocks.
    std::string minified;
    while (minified.size() < (1u << 20)) minified += "if(a<b){c=\"x\";d='y';/*z*/e=f(1.5e3)}<p class=q>&amp;";
    SourceTypeTable types;
    std::vector<ColorBlock> blocks;
    for (int row = 0; row < types.RowCount(); ++row) {
        ParseLineProc proc = types.Row(row).parse;
        ParseState a = ParseLineToBlocks(proc, 0, minified.data(), int(minified.size()), blocks);
        EXPECT_EQ(a, proc(0, minified.data(), int(minified.size()), nullptr)) << types.Row(row).name;
        // At most two blocks for each character, plus the one that opens the line.
        EXPECT_LE(blocks.size(), minified.size() * 2 + 1);
    }
    // An unterminated comment over 100,000 lines keeps every line a comment.
    ParseState s = 0;
    std::string open = "x = 1; /* opened", filler = "  still inside the comment ", last = "end */ y";
    s = ColorizeLineC(s, open.data(), int(open.size()), nullptr);
    for (int i = 0; i < 100000; ++i) s = ColorizeLineC(s, filler.data(), int(filler.size()), nullptr);
    EXPECT_EQ(s, ParseState(PS_BLOCK_COMMENT));
    Parsed p = Parse(ColorizeLineC, s, last);
    EXPECT_EQ(Render(p.blocks, last.size()), "ccccccon");
    EXPECT_EQ(p.state, 0u);
}

// The line needs more than four blocks, so the array fills up. The parser must drop the rest and
// leave count at the capacity instead of writing past storage.
TEST(Parsers, BlocksStayInsideTheCallersArray) {
    ColorBlock storage[4];
    // The count starts at 1 because storage[0] is already taken by the opening normal block; three
    // places are left.
    ColorBlockArray arr{storage, 1, 4};
    storage[0] = {0, SCI_NORMALTEXT};
    std::string line = "a b c d e f g h";
    ColorizeLineC(0, line.data(), int(line.size()), &arr);
    EXPECT_EQ(arr.count, 4);
}

// Arbitrary bytes (NUL, invalid UTF-8, quotes, brackets) and arbitrary incoming states: every
// parser stays inside the line and its array, and agrees with itself without blocks.
TEST(Parsers, ArbitraryBytesAndStates) {
    // A fixed seed gives the same lines on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    const char alphabet[] = "<>?%&;'\"\\/*#!$(){}|: \t.-=x0A\xC3\xA9\xFF";
    SourceTypeTable types;
    std::vector<ColorBlock> blocks;
    for (int round = 0; round < 3000; ++round) {
        std::string line(rng() % 40, '\0');
        // Seven characters in eight come from the alphabet, which is rich in quotes, brackets and
        // comment signs, and the others can be any byte, NUL included. The -1 leaves out the
        // literal's terminating NUL.
        for (char& c : line) c = (rng() % 8 == 0) ? char(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)];
        // States from 0 to 255, including combinations of flags that a parser might not return
        // itself.
        ParseState in = rng() % 256;
        for (int row = 0; row < types.RowCount(); ++row) {
            ParseLineProc proc = types.Row(row).parse;
            ParseState a = ParseLineToBlocks(proc, in, line.data(), int(line.size()), blocks);
            ParseState b = proc(in, line.data(), int(line.size()), nullptr);
            ASSERT_EQ(a, b) << types.Row(row).name << " state 0x" << std::hex << in;
            // A line here may be empty, and two blocks are then still allowed.
            ASSERT_LE(blocks.size(), line.size() * 2 + 2);
        }
    }
}

// The cache is not attached to the buffer, so whoever edits has to call Invalidate with the first
// changed line.
TEST(Parsers, StateCacheFollowsEdits) {
    CCrystalTextBuffer b;
    b.StartEmpty();
    int el, ec;
    b.InsertTextAt(nullptr, 0, 0, "int a;\r\nint b;\r\nint c;\r\nint d;", el, ec, UNDO_PASTE);
    ParseStateCache cache(ColorizeLineC);
    EXPECT_EQ(cache.StateBefore(b, 3), 0u);
    EXPECT_EQ(cache.KnownLines(), 3);
    // Open a comment on line 1: the lines below now start inside it.
    b.InsertTextAt(nullptr, 1, 0, "/* ", el, ec, UNDO_TYPING);
    cache.Invalidate(1);
    EXPECT_EQ(cache.KnownLines(), 1);
    EXPECT_EQ(cache.StateBefore(b, 3), ParseState(PS_BLOCK_COMMENT));
    // Asking for an earlier line after a later one must give that line's own state, not the
    // furthest one reached.
    EXPECT_EQ(cache.StateBefore(b, 2), ParseState(PS_BLOCK_COMMENT));
    EXPECT_EQ(cache.StateBefore(b, 0), 0u);
}
