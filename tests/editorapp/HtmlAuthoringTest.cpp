// The HTML authoring commands on the editor's view model: tags with their caret steps, the
// element dialogs' markup, file references, a file inserted as text (files made by iconv and
// compared with what opening them gives) and picture sizes (ImageMagick against identify).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editorapp/core/ElementCode.h"
#include "editorapp/core/HtmlCommands.h"
#include "tests/editorapp/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/texteditor/EditViewTestSupport.h"

namespace orv::textavo {
namespace {

using test::EditRig;

// The window's first view and page, on the headless view model.
struct RigTarget final : HtmlEditTarget {
    // Keeps a reference, so the rig has to outlive the target. Pastes and view commands go to the
    // real view model, which lets the tests read text, caret and undo from the rig.
    explicit RigTarget(EditRig& r) : rig(r) {}
    void PasteText(const std::string& text) override { rig.view.PasteText(text); }
    void RunViewCommand(int id) override { rig.view.RunCommand(id); }
    // No page exists here; the count lets a test tell one refresh from none or from several.
    void RefreshWebView() override { ++refreshes; }
    EditRig& rig;
    int refreshes = 0;
};

struct TagRow {
    const char* name;
    int id;
    const char* text;  // "\n" between lines; '|' is the caret, [..] the selection
    // Compared with the output of Marked, so it always holds one '|' and cannot express a
    // selection.
    const char* after;
    bool refresh;
};

// Strips the three marker characters wherever they occur, so a row's text cannot use brackets or
// bars as content.
std::string Plain(const std::string& marked) {
    std::string plain;
    for (char c : marked)
        if (c != '[' && c != ']' && c != '|') plain += c;
    return plain;
}

// Sets the caret or selection written into `marked` (the rig holds its plain text).
void Select(EditRig& rig, std::string marked) {
    // Indexes into the marked string, not into the rig's text; pos turns them into line and
    // column.
    const size_t open = marked.find('['), close = marked.find(']'), bar = marked.find('|');
    // Walks the string up to index `at`, counting lines and columns and leaving out the marker at
    // `skip`. In "ab[cd]ef" the '[' is at 2 and the ']' at 5: the start is column 2, and the end
    // is column 4 because the '[' is not counted.
    auto pos = [&](size_t at, size_t skip) {
        TextPos p{0, 0};
        for (size_t i = 0; i < at; ++i) {
            if (i == skip) continue;
            if (marked[i] == '\n') {
                ++p.y;
                p.x = 0;
            } else {
                ++p.x;
            }
        }
        return p;
    };
    // Text without a marker puts the caret at the very start.
    TextPos a{0, 0}, b{0, 0};
    // Brackets win over a bar. A '[' needs its ']' later in the string, since the walk for the end
    // runs up to that index.
    if (open != std::string::npos) {
        a = pos(open, std::string::npos);
        b = pos(close, open);
    } else if (bar != std::string::npos) {
        a = b = pos(bar, std::string::npos);
    }
    rig.Select(a.x, a.y, b.x, b.y);
}

// Returns the rig's text with a '|' at the caret, the counterpart of Select for comparing results.
std::string Marked(EditRig& rig) {
    std::string text = rig.Text();
    const TextPos caret = rig.view.QueryCaretPos();
    size_t at = 0;
    for (int line = 0; line < caret.y; ++line) at = text.find('\n', at) + 1;
    text.insert(at + size_t(caret.x), "|");
    return text;
}

TEST(HtmlTags, EachInsertsItsTextAndStepsTheCaretBetweenTheTags) {
    // The refresh column is true just for the paragraph, line feed and submit button rows. In the
    // header 3 row the selected "cd" is replaced and not wrapped, and the script row checks a
    // caret that has to move across lines.
    const TagRow rows[] = {
        {"paragraph: caret after, page refreshed", 42928, "a|b", "a<P>|b", true},
        {"line feed", 42929, "|", "<BR>|", true},
        {"submit button", 42960, "|", "<INPUT type=\"submit\" value=\"Submit\">|", true},
        {"div: no step, no refresh", 42938, "|", "<DIV></DIV>|", false},
        {"header 1: caret inside", 42930, "x|", "x<H1>|</H1>", false},
        {"header 3 on a selection: replaced, caret after the start tag", 42932, "ab[cd]ef", "ab<H3>|</H3>ef", false},
        {"blinking text", 42952, "|", "<BLINK>|</BLINK>", false},
        {"center", 42954, "|", "<CENTER>|</CENTER>", false},
        {"preformatted", 42974, "|", "<PRE>|</PRE>", false},
        {"address", 42953, "|", "<ADDRESS>|</ADDRESS>", false},
        {"form", 42920, "|", "<FORM action=\"\" method=\"post\"></FORM>|", false},
        // Changed: the name was misspelt "classfication".
        {"classification meta (spelling mended)", 42970, "|",
         "<META name=\"classification\" content=\"internet/homepage\">|", false},
        {"script: caret at the start of the empty third line", 42964, "x\n|y",
         "x\n<SCRIPT language=javascript>\n<!--\n|\n//-->\n</SCRIPT>\ny", false},
    };
    for (const TagRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A new rig for each row keeps text, undo history and caret of one command out of the
        // next.
        EditRig rig(Plain(r.text));
        Select(rig, r.text);
        RigTarget target(rig);
        // An id the command table does not know would return false and end the test here.
        ASSERT_TRUE(RunHtmlTagCommand(target, r.id));
        EXPECT_EQ(Marked(rig), r.after);
        EXPECT_EQ(target.refreshes, r.refresh ? 1 : 0);
        // One undo step takes the whole insertion back.
        rig.view.RunCommand(10857);
        // For the header 3 row this means that one undo both removes the tags and brings back the
        // selected "cd", giving "abcdef".
        EXPECT_EQ(rig.Text(), Plain(r.text));
    }
}

TEST(HtmlTags, EveryMenuCommandIsHtmlOnlyAndKnown) {
    // Walks the tables themselves, so a row added later is covered without a change here.
    for (const HtmlTagRow& r : HtmlTagRows()) EXPECT_TRUE(IsHtmlOnlyCommand(r.id)) << r.id;
    for (const HtmlDialogRow& r : HtmlDialogRows()) EXPECT_TRUE(IsHtmlOnlyCommand(r.id)) << r.id;
    for (int id : {42940, 42975, 10834, 10835, 10836}) EXPECT_TRUE(IsHtmlOnlyCommand(id)) << id;
    // Preview and Refresh work in every window.
    EXPECT_FALSE(IsHtmlOnlyCommand(43810));
    EXPECT_FALSE(IsHtmlOnlyCommand(40998));
    EXPECT_EQ(HtmlDialogRows().size(), 16u);
}

TEST(HtmlTags, AnEmptyCodeInsertsNothingAndNeverPastesTheClipboard) {
    EditRig rig("ab");
    // The clipboard is given text of its own, so a paste that fell back to it would show up as
    // "CLIP" in the buffer.
    rig.clipboard.has = true;
    rig.clipboard.text = "CLIP";
    rig.Caret(1, 0);
    RigTarget target(rig);
    // Hidden input fields start with a count of 0, which builds an empty string. The call reports
    // false, and the page is not refreshed even though true is passed.
    EXPECT_FALSE(InsertHtmlCode(target, BuildCode(HiddenInputFields{}), true));
    EXPECT_EQ(rig.Text(), "ab");
    EXPECT_EQ(target.refreshes, 0);
    EXPECT_TRUE(InsertHtmlCode(target, BuildCode(HiddenInputFields{1}), true));
    // The code for one hidden input begins with CR LF, which becomes a line break in the view, so
    // the tag starts a second line and "b" follows it there.
    EXPECT_EQ(rig.Text(), "a\n<INPUT type=\"hidden\" name=\"name\">b");
    EXPECT_EQ(target.refreshes, 1);
}

// ---- markup ----

struct CodeRow {
    const char* name;
    std::string code;
    std::string want;
};

// The markup was already built when the rows were listed; here it is only compared. A row that
// differs is reported by name and the rest are still checked.
void ExpectRows(const std::vector<CodeRow>& rows) {
    for (const CodeRow& r : rows) EXPECT_EQ(r.code, r.want) << r.name;
}

// Stands for a document saved in that folder; relative references are worked out from it. The
// files need not exist for a reference to be built.
const CodeContext kDoc{"/home/u/site"};
// Has no folder, so there is nothing to be relative to.
const CodeContext kUnsaved{};

TEST(ElementCode, FileReferencesInTheirThreeForms) {
    // Each result includes its quotes, ready to follow an attribute's "=". Bytes are encoded one
    // by one: \xE9 becomes %E9, and the two bytes of a UTF-8 letter become %C3%A9. The slash stays
    // as the separator, while a colon turns into %3A, so that "a:b" at the start of a relative
    // reference cannot be read as a scheme.
    ExpectRows({
        {"relative below the document", FileReference("/home/u/site/img/pic.gif", kPathRelative, kDoc),
         "\"img/pic.gif\""},
        {"relative above the document", FileReference("/home/u/pic.gif", kPathRelative, kDoc), "\"../pic.gif\""},
        {"relative without a document folder: absolute", FileReference("/srv/pic.gif", kPathRelative, kUnsaved),
         "\"file:///srv/pic.gif\""},
        {"absolute", FileReference("/home/u/site/pic.gif", kPathAbsolute, kDoc), "\"file:///home/u/site/pic.gif\""},
        {"name alone", FileReference("/home/u/site/img/pic.gif", kPathNameOnly, kDoc), "\"pic.gif\""},
        {"a bare name typed by hand stays a name, never a host", FileReference("pic.gif", kPathAbsolute, kUnsaved),
         "\"pic.gif\""},
        {"a typed name with a document folder, absolute", FileReference("pic.gif", kPathAbsolute, kDoc),
         "\"file:///home/u/site/pic.gif\""},
        {"empty", FileReference("", kPathAbsolute, kDoc), "\"\""},
        {"':' is kept, blanks '#' '?' '%' '\"' encoded",
         FileReference("/home/u/site/a:b c#d?e%f\"g.png", kPathRelative, kDoc), "\"a%3Ab%20c%23d%3Fe%25f%22g.png\""},
        {"non-UTF-8 and UTF-8 bytes encoded", FileReference("/x/\xE9t\xC3\xA9.png", kPathNameOnly, kDoc),
         "\"%E9t%C3%A9.png\""},
    });
}

TEST(ElementCode, ImageEmbedAndFileName) {
    ImageFields alt;
    // No such file exists, so there is no size to read and the expected tag has neither width nor
    // height.
    alt.source = "/nowhere/missing.gif";
    alt.sourceForm = kPathAbsolute;
    alt.alt = "say \"hi\" & <go>";
    alt.border = 2;
    // Fills every attribute by hand. The low source lies in a subfolder but is given by name only,
    // so both references come out as "a.png".
    ImageFields all;
    all.source = "/home/u/site/a.png";
    all.lowSource = "/home/u/site/low/a.png";
    all.lowForm = kPathNameOnly;
    all.border = 1;
    all.vspace = 2;
    all.hspace = 3;
    all.align = 4;
    all.width = 50;
    all.widthPercent = true;
    all.height = 20;
    all.heightPercent = true;
    EmbedFields embed;
    embed.source = "/home/u/site/m.mid";
    embed.width = "100";
    embed.height = "60";
    embed.heightPercent = true;
    // Same as the row before except for the cleared width, which has to drop the whole attribute
    // and leave the height with its percent sign.
    EmbedFields noWidth = embed;
    noWidth.width.clear();
    // The comparison is exact down to the blanks. An attribute such as border=1 brings a blank
    // after its number as well as before it, hence the two blanks before vspace and the one before
    // the closing bracket.
    ExpectRows({
        {"image as it opens", BuildCode(ImageFields{}, kDoc), "<IMG src=\"\">"},
        // Changed: the alternate text's quote and ampersand are character references.
        {"alt and border: the blank after the number stays", BuildCode(alt, kDoc),
         "<IMG src=\"file:///nowhere/missing.gif\" alt=\"say &quot;hi&quot; &amp; <go>\" border=2 >"},
        {"every field", BuildCode(all, kDoc),
         "<IMG src=\"a.png\" lowsrc=\"a.png\" border=1  vspace=2  hspace=3  align=absmiddle width=50%  height=20%>"},
        {"embed", BuildCode(embed, kDoc), "<EMBED src=\"m.mid\" width=100 height=60%>"},
        {"embed, width cleared: no width", BuildCode(noWidth, kDoc), "<EMBED src=\"m.mid\" height=60%>"},
        {"file name", BuildCode(FileNameFields{"/home/u/site/x y.htm", kPathRelative}, kDoc), "\"x%20y.htm\""},
        {"file name empty", BuildCode(FileNameFields{}, kDoc), "\"\""},
    });
}

TEST(ElementCode, Link) {
    // Builds a link from the fields a row cares about. The form decides only how a local path is
    // written, and the default of 0 gives the relative one.
    auto link = [](std::string l, int protocol, std::string shown, std::string subject = {}, int form = 0) {
        LinkFields f;
        f.link = std::move(l);
        f.protocol = protocol;
        f.shown = std::move(shown);
        f.subject = std::move(subject);
        f.form = form;
        return BuildCode(f, kDoc);
    };
    ExpectRows({
        {"as it opens", link("", 0, ""), "<A href=\"\"></A>"},
        // Changed: "no protocol" adds nothing to the link.
        {"no protocol", link("page.htm", 0, "Go"), "<A href=\"page.htm\">Go</A>"},
        {"http", link("www.example.org/a?b=1&c=2", 4, "Ex"), "<A href=\"http://www.example.org/a?b=1&amp;c=2\">Ex</A>"},
        {"mailto with a subject", link("me@example.org", kLinkMailto, "Mail", "Hi there"),
         "<A href=\"mailto:me@example.org?subject=Hi there\">Mail</A>"},
        {"shown text stays as typed", link("a.htm", 0, "<b>bold</b> & more"),
         "<A href=\"a.htm\"><b>bold</b> & more</A>"},
        {"a local path, relative", link("/home/u/site/sub/a b.htm", 0, "x"), "<A href=\"sub/a%20b.htm\">x</A>"},
        {"a local path with file://, absolute", link("/home/u/a:b.htm", 1, "x", "", kPathAbsolute),
         "<A href=\"file:///home/u/a%3Ab.htm\">x</A>"},
        {"a quote in the link", link("a\"b", 0, ""), "<A href=\"a&quot;b\"></A>"},
    });
}

TEST(ElementCode, Table) {
    // With word wrap on, the cell is a plain <TD>; the default table below has it off and gets
    // "nowrap" in each cell.
    TableFields one;
    one.rows = one.columns = 1;
    one.wordWrap = true;
    TableFields dressed = one;
    // A colour is either an index into the list or, with -1, the text beside it. Index 8 comes out
    // as Navy, and the text "FF8000" is written as it stands.
    dressed.tableBackground = {8, "", 0};            // Navy from the list
    dressed.tableBorder = {-1, "FF8000", 0xFF8000};  // from the sheet
    dressed.cellBackground = {-1, "light blue", 0};
    dressed.cellAlign = 8;
    dressed.width = "80";
    dressed.widthPercent = true;
    dressed.tableAlign = 1;
    dressed.image = "/home/u/site/bg.gif";
    TableFields empty;
    empty.rows = 0;
    // Both counts lie above the limit, 32767 rows and 101 columns, so a cut applied to one of them
    // alone would show in the cell count.
    TableFields huge;
    huge.rows = 32767;
    huge.columns = 101;
    const std::string cell = "\t\t<TD nowrap></TD>\r\n";
    // A table opens with three columns and three rows, hence three cells here and three of these
    // rows in the first expectation.
    const std::string row = "\t<TR>\r\n" + cell + cell + cell + "\t</TR>\r\n";
    // A colour name with a blank is quoted while Navy is not. With zero rows the table tags
    // remain, with nothing between them.
    ExpectRows({
        {"as it opens", BuildCode(TableFields{}, kDoc),
         "<TABLE border=1 cellpadding=1 cellspacing=1>\r\n" + row + row + row + "</TABLE>\r\n"},
        {"1 x 1 with word wrap", BuildCode(one, kDoc),
         "<TABLE border=1 cellpadding=1 cellspacing=1>\r\n\t<TR>\r\n\t\t<TD></TD>\r\n\t</TR>\r\n</TABLE>\r\n"},
        // Changed: the table alignment is written.
        {"colours, image, width, alignments", BuildCode(dressed, kDoc),
         "<TABLE background=\"bg.gif\" bgcolor=Navy border=1 bordercolor=FF8000 cellpadding=1 cellspacing=1 "
         "width=80% align=center>\r\n\t<TR>\r\n\t\t<TD align=middle bgcolor=\"light blue\"></TD>\r\n\t</TR>\r\n"
         "</TABLE>\r\n"},
        {"no rows", BuildCode(empty, kDoc), "<TABLE border=1 cellpadding=1 cellspacing=1>\r\n</TABLE>\r\n"},
    });
    // Counts past the range are cut to 100 by 100.
    const std::string big = BuildCode(huge, kDoc);
    // Searching for "<TD" counts the opening cell tags only, since rows start with "<TR" and
    // closing tags with "</".
    size_t cells = 0;
    for (size_t at = big.find("<TD"); at != std::string::npos; at = big.find("<TD", at + 1)) ++cells;
    EXPECT_EQ(cells, 100u * 100u);
}

TEST(ElementCode, ColorFontBookmarkRuleList) {
    ColorFields navyBg;
    // The type picks what is built around the colour: 1 gives bgcolor=, 0 gives color=. Untouched
    // fields give the bare name.
    navyBg.type = 1;
    navyBg.color = {8, "", 0};
    ColorFields sheet;
    sheet.type = 0;
    sheet.color = {-1, "FF8000", 0xFF8000};
    ColorFields none;
    // The fields open with Black, so the colour has to be emptied explicitly. BuildCode then hands
    // back the code passed as its second argument, here "text=Red".
    none.color = {};
    FontFields boldItalic;
    boldItalic.bold = boldItalic.italic = true;
    // The size goes with its switch, as face and colour do below. The underline case sets no
    // switch and gets a FONT tag without attributes.
    boldItalic.useSize = true;
    boldItalic.size = "3";
    FontFields underline;
    underline.underline = true;
    FontFields face;
    face.useFace = true;
    face.face = "DejaVu Sans Mono";
    face.useColor = true;
    face.color = {11, "", 0};
    face.strikeout = true;
    // The same "50" lands in size= without the percent switch and in width= with it. An alignment
    // of -1 writes nothing, 0 writes left and 2 writes right.
    RuleFields rule{"50", false, -1};
    RuleFields rulePercent{"50", true, 2};
    RuleFields ruleLeft{"", false, 0};
    ListFields number;
    // Style 4 gives type=a. The count of 2 repeats the item line, and the start value goes on the
    // list tag, not on the items.
    number.kind = kListNumber;
    number.style = 4;
    number.count = 2;
    number.start = "5";
    ListFields block;
    block.kind = kListBlock;
    // The style tags wrap the font tag, with italic outside bold, and close in reverse order. A
    // bookmark name is quoted only when it needs it: "top" stays bare, a name with blanks and
    // quotes does not.
    ExpectRows({
        {"colour as it opens: the colour alone", BuildCode(ColorFields{}, ""), "Black"},
        {"BGCOLOR with Navy", BuildCode(navyBg, ""), "bgcolor=Navy"},
        {"sheet colour", BuildCode(sheet, ""), "color=FF8000"},
        {"no colour: the code stays", BuildCode(none, "text=Red"), "text=Red"},
        {"bold, italic, size 3", BuildCode(boldItalic), "<I><B><FONT size=3></FONT></B></I>"},
        {"underline only", BuildCode(underline), "<U><FONT></FONT></U>"},
        {"face with blanks, colour, strikeout", BuildCode(face),
         "<S><FONT face=\"DejaVu Sans Mono\" color=Red></FONT></S>"},
        {"bookmark empty", BuildCode(BookmarkFields{}), "<A name=></A>"},
        {"bookmark", BuildCode(BookmarkFields{"top"}), "<A name=top></A>"},
        {"bookmark with blanks and a quote", BuildCode(BookmarkFields{"a \"b\""}), "<A name=\"a &quot;b&quot;\"></A>"},
        {"rule width 50 without %", BuildCode(rule), "<HR size=50>"},
        {"rule 50% right", BuildCode(rulePercent), "<HR width=50% align=\"right\">"},
        {"rule left", BuildCode(ruleLeft), "<HR align=\"left\">"},
        {"list as it opens", BuildCode(ListFields{}), "<UL>\r\n<LI type=circle>\r\n</UL>\r\n"},
        {"numbered a,b,c from 5", BuildCode(number), "<OL start=5>\r\n<LI type=a>\r\n<LI type=a>\r\n</OL>\r\n"},
        {"block", BuildCode(block), "<DL>\r\n<DT>\r\n<DD>\r\n</DL>\r\n"},
    });
    // Number with "a,b,c..." switched to Bullet: the style goes back to Circle.
    EXPECT_EQ(RefilledListStyle(kListBullet, 4), 0);
    // Style 4 is valid for a numbered list and so survives the refill. The block list keeps it as
    // well; only the switch to bullets resets it.
    EXPECT_EQ(RefilledListStyle(kListNumber, 4), 4);
    EXPECT_EQ(RefilledListStyle(kListBlock, 4), 4);
}

TEST(ElementCode, MarqueeAndFormFields) {
    // Sets every field so that all attributes appear. Width and loop are written bare, the delay
    // and speed in quotes, and the text goes in as markup with its '&' unchanged.
    MarqueeFields m;
    m.behavior = "Scroll";
    m.align = "Top";
    m.direction = "Left";
    m.width = "200";
    m.loop = "3";
    m.delay = "400";
    m.speed = "4";
    m.color = {5, "", 0};
    m.text = "News & <b>more</b>";
    // Kind 0 is the plain text field; untouched fields open as a password field. Two lines repeat
    // the same tag, name included.
    FormTextFields text;
    text.kind = 0;
    text.lines = 2;
    text.size = "20";
    text.maxLength = "40";
    FormButtonsFields radio{1, "grp", 3};
    // The first value selects the drop list, which is written with size 1 whatever was typed, here
    // "7".
    ListBoxFields drop{1, 2, "7", ""};
    TextAreaFields area{"4", "30", "note \"x\""};
    // Each input begins with its own CR LF, so repeated ones stand on separate lines and inserted
    // code starts on a new line.
    const std::string radioLine = "\r\n<INPUT type=\"radio\" name=\"grp\" value=\"\">";
    ExpectRows({
        {"marquee as it opens", BuildCode(MarqueeFields{}),
         "<MARQUEE behavior=\"\" align=\"\" direction=\"\"></MARQUEE>\r\n"},
        {"marquee filled", BuildCode(m),
         "<MARQUEE behavior=\"Scroll\" align=\"Top\" direction=\"Left\" width=200 loop=3 scrolldelay=\"400\" "
         "scrollamount=\"4\" color=Green>News & <b>more</b></MARQUEE>\r\n"},
        {"text field as it opens", BuildCode(FormTextFields{}),
         "\r\n<INPUT type=\"password\" name=\"name\" size=\"0\" maxlength=\"0\">"},
        {"two text lines", BuildCode(text),
         "\r\n<INPUT type=\"text\" name=\"name\" size=\"20\" maxlength=\"40\">"
         "\r\n<INPUT type=\"text\" name=\"name\" size=\"20\" maxlength=\"40\">"},
        {"hidden count 0: empty", BuildCode(HiddenInputFields{}), ""},
        {"three radio buttons", BuildCode(radio), radioLine + radioLine + radioLine},
        {"drop list with 2 options: size 1", BuildCode(drop),
         "<SELECT name=\"\" size=\"1\">\r\n<OPTION>\r\n<OPTION>\r\n</SELECT>\r\n"},
        // Changed: rows= and cols=, the attributes a browser reads.
        {"text area", BuildCode(area), "\r\n<TEXTAREA name=\"note &quot;x&quot;\" rows=\"4\" cols=\"30\"></TEXTAREA>"},
    });
}

// ---- Insert File as Text ----

// What opening the file gives: its lines joined by CR LF.
std::string OpenedText(const std::filesystem::path& p) {
    // Reads through the same buffer class the editor opens files with, which makes its result the
    // reference for ReadFileAsText. The check is EXPECT because a function that returns a value
    // cannot use ASSERT.
    CCrystalTextBuffer b;
    EXPECT_TRUE(b.ReadTextFile(p.string()));
    std::string out;
    // Copies from the first character to the end of the last line, so no line break is added after
    // the last one.
    b.CopyText(0, 0, b.QueryLineCount() - 1, b.QueryLineLength(b.QueryLineCount() - 1), out, "\r\n");
    return out;
}

TEST(InsertFileAsText, InsertsWhatOpeningTheFileShows) {
    ASSERT_TRUE(test::HaveTool("/usr/bin/iconv"));
    test::ScratchDir dir;
    // One accented letter on either side of a tag, so a wrong decoding shows in two places, and a
    // final line break that has to survive.
    const std::string sample = "Caf\xC3\xA9 <b>\xC3\xBC</b>\nzweite Zeile\n";
    test::WriteFile(dir / "utf8.txt", sample);
    test::RunCapture("/usr/bin/iconv -f UTF-8 -t LATIN1 '" + (dir / "utf8.txt").string() + "' > '" +
                     (dir / "latin1.txt").string() + "'");
    test::WriteFile(dir / "bom.txt", "\xEF\xBB\xBF" + sample);
    test::WriteFile(dir / "crlf.txt", "a\r\nb\r\n");
    // Makes sure the conversion really took place: \xE9 and \xFC as single bytes are not valid
    // UTF-8 here. Without this check a failed iconv would leave an empty file and the comparison
    // would prove nothing.
    ASSERT_EQ(test::ReadFile(dir / "latin1.txt"), "Caf\xE9 <b>\xFC</b>\nzweite Zeile\n");

    for (const char* name : {"utf8.txt", "latin1.txt", "crlf.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileAsText((dir / name).string(), -1), OpenedText(dir / name));
    }
    // The byte-order mark is no text.
    EXPECT_EQ(ReadFileAsText((dir / "bom.txt").string(), -1), OpenedText(dir / "utf8.txt"));

    // Inserted into a view, the file's lines arrive as its lines.
    EditRig rig("[]");
    // The brackets are real text in this rig, not markers, and the caret goes between them.
    rig.Caret(1, 0);
    RigTarget target(rig);
    InsertHtmlCode(target, *ReadFileAsText((dir / "utf8.txt").string(), -1), true);
    // The file's last line break pushes the closing bracket onto a line of its own.
    EXPECT_EQ(rig.Text(), "[Caf\xC3\xA9 <b>\xC3\xBC</b>\nzweite Zeile\n]");
}

TEST(InsertFileAsText, StopsAtNulAndRefusesWhatIsNoRegularFile) {
    test::ScratchDir dir;
    // The length is passed because a C string would end at the NUL: eight bytes, of which the last
    // three are the NUL and "ef".
    test::WriteFile(dir / "nul.txt", std::string("ab\ncd\0ef", 8));
    test::WriteFile(dir / "empty.txt", "");
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    EXPECT_EQ(ReadFileAsText((dir / "nul.txt").string(), -1), "ab\r\ncd");
    // An empty file is still a file: the result is an empty string, while nullopt stands for a
    // refusal.
    EXPECT_EQ(ReadFileAsText((dir / "empty.txt").string(), -1), "");
    EXPECT_EQ(ReadFileAsText((dir / "pipe.txt").string(), -1), std::nullopt);  // never blocks
    EXPECT_EQ(ReadFileAsText(dir.Path().string(), -1), std::nullopt);
    // A device that never ends, so it has to be refused by its kind and not by reading it.
    EXPECT_EQ(ReadFileAsText("/dev/zero", -1), std::nullopt);
    EXPECT_EQ(ReadFileAsText((dir / "missing").string(), -1), std::nullopt);
    // A large sparse file: its first byte is NUL, so nothing is read past it.
    {
        FILE* f = std::fopen((dir / "sparse.txt").c_str(), "w");
        ASSERT_TRUE(f);
        // Extends the file to 4 GiB without writing data; the hole reads as zeros. The cast comes
        // before the shift, since 4 << 30 does not fit a 32-bit int.
        ASSERT_EQ(::ftruncate(fileno(f), off_t(4) << 30), 0);
        std::fclose(f);
    }
    EXPECT_EQ(ReadFileAsText((dir / "sparse.txt").string(), -1), "");
    // Root may read a file whatever its mode, so the case means something only for other users.
    if (::geteuid() != 0) {
        test::WriteFile(dir / "locked.txt", "x");
        ::chmod((dir / "locked.txt").c_str(), 0);
        EXPECT_EQ(ReadFileAsText((dir / "locked.txt").string(), -1), std::nullopt);
    }
}

// ---- picture sizes ----

TEST(ElementCode, PictureSizesEqualIdentify) {
    ASSERT_TRUE(test::HaveTool("/usr/bin/convert"));
    test::ScratchDir dir;
    int made = 0;
    for (const char* ext : {"png", "jpg", "gif"})
        for (int dpi : {72, 300}) {
            const auto file = dir / (std::string("p") + std::to_string(dpi) + "." + ext);
            // The resolution changes while the pixel count does not, so a reader that scaled by
            // resolution would give different numbers for 72 and 300.
            test::RunCapture("/usr/bin/convert -size 123x45 xc:red -density " + std::to_string(dpi) +
                             " -units PixelsPerInch '" + file.string() + "'");
            SCOPED_TRACE(file.string());
            const std::string want = test::RunCapture("/usr/bin/identify -format %wx%h '" + file.string() + "'");
            // Confirms that the picture was made as asked before the reader is tested against it.
            ASSERT_EQ(want, "123x45");
            const auto size = ReadPictureSize(file);
            ASSERT_TRUE(size);
            EXPECT_EQ(std::to_string(size->first) + "x" + std::to_string(size->second), want);
            ++made;
        }
    // Three kinds at two resolutions.
    EXPECT_EQ(made, 6);
    // A picture under a name of another kind still gives its size.
    test::RunCapture("/usr/bin/convert -size 7x9 xc:blue '" + (dir / "real.png").string() + "'");
    // The data stays PNG under a .gif name, so the reader has to go by the content and not by the
    // extension.
    std::filesystem::rename(dir / "real.png", dir / "named.gif");
    EXPECT_EQ(ReadPictureSize(dir / "named.gif"), std::make_pair(7u, 9u));

    // What gives no size leaves the fields alone.
    test::WriteFile(dir / "zero.png", "");
    const std::string png = test::ReadFile(dir / "p72.png");
    // Twelve bytes cover the 8-byte PNG signature and the length of the first chunk, but end
    // before the width and height. The file looks like a PNG and yet holds no size.
    test::WriteFile(dir / "cut.png", png.substr(0, 12));
    // A pipe without a writer, to show that looking for a size does not wait on it.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"zero.png", "cut.png", "pipe.png", "missing.png"})
        EXPECT_EQ(ReadPictureSize(dir / name), std::nullopt) << name;
    EXPECT_EQ(ReadPictureSize(dir.Path()), std::nullopt);
}

// ---- the markup in a real browser ----

// A JavaScript string literal (also safe inside a script element).
std::string JsString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // A raw line break would end a quoted literal, so both kinds are written as escapes.
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // Keeps a value holding "</script>" from closing the element the literal stands in.
        case '<': out += "\\x3C"; break;
        default: out += c;
        }
    }
    return out + '"';
}

// The markup of every dialog, with values holding quotes, '&', '<', non-ASCII text, blanks and
// ':', loaded by headless Chromium: each element holds the values typed, and each path form
// finds the picture.
TEST(ElementCode, BrowsersReadTheValuesTyped) {
    if (!test::HaveTool("/usr/bin/chromium") || !test::HaveTool("/usr/bin/convert"))
        ORV_SKIP_MISSING() << "chromium or ImageMagick missing";
    test::ScratchDir dir;
    // Holds characters that mean something in a URL or in a percent escape, along with a blank and
    // a two-byte letter.
    const std::string picName = "pic :#?%x \xC3\xBC.png";
    std::filesystem::create_directories(dir / "sub dir");
    // Made under a plain name and renamed afterwards, because ImageMagick gives ':', '?' and '%'
    // in a file name meanings of their own.
    test::RunCapture("/usr/bin/convert -size 7x9 xc:green '" + (dir / "sub dir" / "p.png").string() + "'");
    std::filesystem::rename(dir / "sub dir" / "p.png", dir / "sub dir" / picName);
    // The name-only form leaves the folder out, so it can find the picture only if a copy lies
    // beside the page.
    std::filesystem::copy_file(dir / "sub dir" / picName, dir / picName);
    const CodeContext ctx{dir.Path()};
    // Quotes and '&' would break an attribute that is not escaped, and the tag and the non-ASCII
    // letter have to come back unchanged.
    const std::string nasty = "say \"hi\" & <b> \xC3\xBC";

    // The wanted value is what the page holds after parsing, so quotes and ampersands are written
    // plainly. The selector takes the first element that matches.
    struct Check {
        const char* name;
        std::string selector, what, want;  // what: an attribute, or "#width", "#text", "#rows", "#cols", "#options"
    };
    std::string body;
    std::vector<Check> checks;
    // Wraps each piece of markup in a div with its own id, so a selector such as "#link a" cannot
    // match another dialog's output.
    auto add = [&](const std::string& id, const std::string& code) {
        body += "<div id=\"" + id + "\">" + code + "</div>\n";
    };

    for (int form : {kPathRelative, kPathAbsolute, kPathNameOnly}) {
        ImageFields img;
        img.source = (form == kPathNameOnly ? dir / picName : dir / "sub dir" / picName).string();
        img.sourceForm = form;
        img.alt = nasty;
        const std::string id = "img" + std::to_string(form);
        add(id, BuildCode(img, ctx));
        // The natural width is 0 for a picture that failed to load, so 7 proves that the reference
        // led to the file.
        checks.push_back({"image path form finds the picture", "#" + id + " img", "#width", "7"});
        checks.push_back({"image alt", "#" + id + " img", "alt", nasty});
    }
    LinkFields link;
    link.link = "example.org/?a=1&b=\"2\"";
    link.protocol = 4;
    link.shown = "Go <i>\xC3\xBC</i>";
    add("link", BuildCode(link, ctx));
    // getAttribute returns the text with character references undone but the address not resolved,
    // so this is what was typed plus the protocol.
    checks.push_back({"link href", "#link a", "href", "http://example.org/?a=1&b=\"2\""});
    checks.push_back({"link text stays markup", "#link a i", "#text", "\xC3\xBC"});
    LinkFields local;
    // No such file is created, as the check reads only the attribute. Its percent escapes stay
    // visible because a browser does not decode them there.
    local.link = (dir / "sub dir" / "a:b c.htm").string();
    add("local", BuildCode(local, ctx));
    checks.push_back({"local link", "#local a", "href", "sub%20dir/a%3Ab%20c.htm"});
    add("bm", BuildCode(BookmarkFields{nasty}));
    checks.push_back({"bookmark name", "#bm a", "name", nasty});
    FontFields font;
    font.useFace = true;
    font.face = "DejaVu Sans Mono";
    font.useColor = true;
    font.color = {-1, "light \"blue\"", 0};
    add("font", BuildCode(font));
    checks.push_back({"font face", "#font font", "face", "DejaVu Sans Mono"});
    checks.push_back({"font colour", "#font font", "color", "light \"blue\""});
    TableFields table;
    table.tableBackground = {-1, "a&b", 0};
    table.tableAlign = 2;
    table.width = "80";
    table.widthPercent = true;
    table.image = (dir / "sub dir" / picName).string();
    add("tab", BuildCode(table, ctx));
    checks.push_back({"table bgcolor", "#tab table", "bgcolor", "a&b"});
    checks.push_back({"table align", "#tab table", "align", "right"});
    checks.push_back({"table width", "#tab table", "width", "80%"});
    // The row and column counts are left at their defaults, 3 by 3.
    checks.push_back({"table cells", "#tab table", "#cells", "9"});
    ColorFields color;
    color.type = 1;
    color.color = {8, "", 0};
    // This code is a bare attribute, so it needs a tag around it before a browser can read it.
    add("col", "<span " + BuildCode(color, "") + "></span>");
    checks.push_back({"colour attribute", "#col span", "bgcolor", "Navy"});
    MarqueeFields marquee;
    marquee.behavior = "Scroll";
    // Without quotes the browser would read the width as "2" and take the "0" for another
    // attribute.
    marquee.width = "2 0";
    marquee.text = "M & <i>\xC3\xBC</i>";
    add("mq", BuildCode(marquee));
    checks.push_back({"marquee behaviour", "#mq marquee", "behavior", "Scroll"});
    checks.push_back({"marquee width with a blank", "#mq marquee", "width", "2 0"});
    checks.push_back({"marquee text stays markup", "#mq marquee i", "#text", "\xC3\xBC"});
    RuleFields rule{"50", true, 0};
    add("hr", BuildCode(rule));
    checks.push_back({"rule width", "#hr hr", "width", "50%"});
    ListFields list;
    list.kind = kListNumber;
    list.start = "5";
    list.count = 3;
    add("list", BuildCode(list));
    checks.push_back({"list start", "#list ol", "start", "5"});
    checks.push_back({"list items", "#list ol", "#items", "3"});
    FormTextFields text;
    text.kind = 0;
    text.size = "20";
    add("text", BuildCode(text));
    checks.push_back({"text field size", "#text input", "size", "20"});
    // These checks count inside the wrapping div, since the inputs have no common element of their
    // own.
    add("hid", BuildCode(HiddenInputFields{2}));
    checks.push_back({"hidden inputs", "#hid", "#inputs", "2"});
    FormButtonsFields buttons{1, nasty, 3};
    add("btn", BuildCode(buttons));
    // Reads the first of the three buttons; the line after it counts them all.
    checks.push_back({"button group", "#btn input", "name", nasty});
    checks.push_back({"buttons", "#btn", "#inputs", "3"});
    ListBoxFields select{0, 4, "3", "s&t \"u\""};
    add("sel", BuildCode(select));
    checks.push_back({"select name", "#sel select", "name", "s&t \"u\""});
    checks.push_back({"select options", "#sel select", "#options", "4"});
    TextAreaFields area{"4", "30", nasty};
    add("area", BuildCode(area));
    // Asks for the parsed number and not the attribute, which shows that the browser took the
    // value as a row count.
    checks.push_back({"textarea rows", "#area textarea", "#rows", "4"});
    checks.push_back({"textarea cols", "#area textarea", "#cols", "30"});
    checks.push_back({"textarea name", "#area textarea", "name", nasty});
    EmbedFields embed;
    embed.source = (dir / "sub dir" / picName).string();
    embed.width = "30";
    add("emb", BuildCode(embed, ctx));
    checks.push_back({"embed src", "#emb embed", "src", "sub%20dir/pic%20%3A%23%3F%25x%20%C3%BC.png"});
    // The code brings its own quotes, so it can directly follow "href=".
    add("fn", "<a href=" + BuildCode(FileNameFields{(dir / picName).string(), kPathNameOnly}, ctx) + ">f</a>");
    checks.push_back({"file name", "#fn a", "href", "pic%20%3A%23%3F%25x%20%C3%BC.png"});

    // The checks become a JavaScript array, one [name, selector, what, want] entry each.
    std::string script = "const checks = [\n";
    for (const Check& c : checks)
        script += "[" + JsString(c.name) + "," + JsString(c.selector) + "," + JsString(c.what) + "," +
                  JsString(c.want) + "],\n";
    // Waits for the load event because pictures have no natural width before they have arrived. An
    // element that is not found leaves null, which equals no wanted string and is reported as
    // WRONG.
    script += R"JS(];
window.addEventListener('load', () => {
  const out = [];
  for (const [name, sel, what, want] of checks) {
    const el = document.querySelector(sel);
    let got = null;
    if (el) {
      if (what === '#width') got = String(el.naturalWidth);
      else if (what === '#text') got = el.textContent;
      else if (what === '#rows') got = String(el.rows);
      else if (what === '#cols') got = String(el.cols);
      else if (what === '#options') got = String(el.options.length);
      else if (what === '#cells') got = String(el.querySelectorAll('td').length);
      else if (what === '#items') got = String(el.querySelectorAll('li').length);
      else if (what === '#inputs') got = String(el.querySelectorAll('input').length);
      else got = el.getAttribute(what);
    }
    out.push((got === want ? 'PASS ' : 'WRONG ') + name + ' got ' + JSON.stringify(got));
  }
  document.getElementById('out').textContent = out.join(String.fromCharCode(10));
});
)JS";
    // The result box starts as "not run" and comes before the script, so the box exists when the
    // script fills it, and a script that fails leaves a text without any PASS.
    test::WriteFile(dir / "page.html", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n" + body +
                                           "<pre id=\"out\">not run</pre><script>" + script +
                                           "</script></body></html>\n");
    // Chromium prints the page after its scripts have run. The virtual time budget gives the
    // pictures and the load handler their turn first, and the profile in the scratch folder keeps
    // the run apart from the user's own.
    const std::string dom = test::RunCapture(
        "/usr/bin/chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=5000 "
        "--user-data-dir='" +
        (dir / "profile").string() + "' --dump-dom 'file://" + PercentEncodePath((dir / "page.html").string()) +
        "' 2>/dev/null");
    const size_t at = dom.find("<pre id=\"out\">");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 400);
    // Cuts out the result box alone. The dumped page also contains the script, whose source has
    // the words PASS and WRONG in it.
    const std::string report = dom.substr(at, dom.find("</pre>", at) - at);
    EXPECT_EQ(report.find("WRONG"), std::string::npos) << report;
    size_t passed = 0;
    for (size_t p = report.find("PASS "); p != std::string::npos; p = report.find("PASS ", p + 1)) ++passed;
    // Finding no WRONG is not enough, since a script that never ran has none either. One PASS for
    // each check is required.
    EXPECT_EQ(passed, checks.size()) << report;
}

TEST(PreviewInBrowser, TheCopyHoldsTheBuffersBytesAndLeavesItModified) {
    test::ScratchDir dir;
    // LF, CR LF and CR line ends, with and without a final break, and an empty file: the copy has
    // to keep each as it was.
    for (const char* text : {"a\nb\n\xC3\xBC\n", "a\r\nb", "one line", "", "x\ry\r"}) {
        SCOPED_TRACE(text);
        test::WriteFile(dir / "doc.htm", text);
        EditRig rig;
        ASSERT_TRUE(rig.buffer.ReadTextFile((dir / "doc.htm").string()));
        ASSERT_TRUE(WriteBufferCopy(rig.buffer, (dir / "copy.htm").string()));
        // Compared byte by byte with what was written, so a changed line end or an added final
        // break would fail.
        EXPECT_EQ(test::ReadFile(dir / "copy.htm"), text);
        // An edit, then a copy: the document stays modified; the copy has the edit.
        rig.Caret(0, 0);
        rig.view.PasteText("Z");
        ASSERT_TRUE(rig.buffer.IsModified());
        ASSERT_TRUE(WriteBufferCopy(rig.buffer, (dir / "copy.htm").string()));
        // Writing the copy must not count as saving, or the editor would take the edit for stored.
        EXPECT_TRUE(rig.buffer.IsModified());
        EXPECT_EQ(test::ReadFile(dir / "copy.htm"), "Z" + std::string(text));
        // The edit has reached the copy only; the document's own file still holds the old text.
        EXPECT_EQ(test::ReadFile(dir / "doc.htm"), text);
    }
    // A folder that does not exist makes the write fail, which is reported as false.
    EXPECT_FALSE(WriteBufferCopy(CCrystalTextBuffer(), (dir / "no such dir" / "x.htm").string()));
}

TEST(PreviewInBrowser, PreviewFileTakesTheDocumentsName) {
    // Only the last part of the path counts, so documents of the same name in different folders
    // give the same preview name. A document without a path gets a fixed one.
    EXPECT_EQ(PreviewFileName("/home/u/site/index.htm"), "index.htm");
    EXPECT_EQ(PreviewFileName("/other/index.htm"), "index.htm");
    EXPECT_EQ(PreviewFileName(""), "preview.htm");
}

}  // namespace
}  // namespace orv::textavo
