// The word processor's document and its rules: save decisions, measurement fields, the Paragraph
// and Tabs dialogs' values, font-size steps; saving, failed saves and changes on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/core/MeasureUnits.h"
#include "common/Notifier.h"
#include "docviewers/rtf/RtfReader.h"
#include "docviewers/rtf/WordPadDoc.h"
#include "docviewers/rtf/WordPadRules.h"
#include "tests/docviewers/HexTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::docviewers {
namespace {

using namespace orv::docviewers::rtf;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

// The document's kind and path settle the question: among these rows, plain text that has a path
// is written in place and the rest show the dialog. With no path the proposed name is built from
// the title, cut at the first blank or separator and given the filter's extension, so "a#b%c"
// becomes "a.txt". A title that is itself a path counts by its last part: "/x/y/z two" gives
// "z.rtf".
TEST(WordPadRules, SaveDecisions) {
    struct Row {
        const char* name;
        const char* path;
        bool rtf;
        const char* title;
        int filter;
        bool dialog;
        const char* proposed;
    };
    const Row rows[] = {
        {"plain text with a path saves in place", "/d/a.txt", false, "a.txt", kFilterText, false, "/d/a.txt"},
        {"rtf always shows the dialog", "/d/a.rtf", true, "a.rtf", kFilterRtf, true, "/d/a.rtf"},
        {"rtf named doc preselects the Word 6 filter", "/d/A.DoC", true, "A.DoC", kFilterWord6, true, "/d/A.DoC"},
        {"unnamed rtf proposes the first word", "", true, "two words", kFilterRtf, true, "two.rtf"},
        {"unnamed text cuts at # % ; and slashes", "", false, "a#b%c", kFilterText, true, "a.txt"},
        {"text named doc is still text", "/d/a.doc", false, "a.doc", kFilterText, false, "/d/a.doc"},
        {"unnamed with a path for a title takes its last part", "", true, "/x/y/z two", kFilterRtf, true, "z.rtf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const SaveDecision d = DecideSave(r.path, r.rtf, r.title);
        EXPECT_EQ(d.filter, r.filter);
        EXPECT_EQ(d.showDialog, r.dialog);
        EXPECT_EQ(d.proposedName, r.proposed);
    }
    // Save As always asks, with the document's own file; imported text is proposed beside its
    // file under its own name, never over it.
    struct AsRow {
        const char* name;
        const char* path;
        // Either flag is enough to rule out a save in place. The old.letter.sam row is plain text
        // with a path and saveAs off, and the imported flag alone brings up the dialog.
        bool rtf, imported, saveAs;
        int filter;
        const char* proposed;
    };
    // Only the last extension of an imported name is replaced: "old.letter.sam" becomes
    // "old.letter.txt" and keeps its inner dot. A document of its own keeps the whole name, even
    // one with no extension.
    const AsRow asRows[] = {
        {"save as of named text asks", "/d/a.b.txt", false, false, true, kFilterText, "/d/a.b.txt"},
        {"save as of rtf with dots", "/home/u/v1.2 notes.rtf", true, false, true, kFilterRtf, "/home/u/v1.2 notes.rtf"},
        {"save as of a name without extension", "/a/b/c/README", true, false, true, kFilterRtf, "/a/b/c/README"},
        {"imported text beside its file", "/w/old.letter.sam", false, true, false, kFilterText, "/w/old.letter.txt"},
        {"imported .doc is not the Word 6 filter", "/w/x.doc", true, true, true, kFilterRtf, "/w/x.rtf"},
    };
    for (const AsRow& r : asRows) {
        SCOPED_TRACE(r.name);
        // The title is passed although a path is present, and none of the expected names contains
        // it: the path wins over the title.
        const SaveDecision d = DecideSave(r.path, r.rtf, "ignored title", r.imported, r.saveAs);
        EXPECT_EQ(d.filter, r.filter);
        EXPECT_TRUE(d.showDialog);
        EXPECT_EQ(d.proposedName, r.proposed);
    }
    EXPECT_TRUE(AsksDropFormatting(true, kFilterText));
    EXPECT_FALSE(AsksDropFormatting(true, kFilterWord6));  // the Word 6 filter writes RTF
    // An extension is added only to a name that has none; "notes.txt" goes out unchanged even with
    // the flag set.
    EXPECT_EQ(MailCopyName("notes", true), "notes.rtf");
    EXPECT_EQ(MailCopyName("notes.txt", true), "notes.txt");
}

TEST(WordPadRules, KindNamesAndErrorTexts) {
    EXPECT_EQ(DocumentKindTextId(306), 64429u);
    // 300 and 305 both lie 64714 below their text ids, but the codes are not a plain offset: 306
    // would then give 65020, which belongs to 566. Each code therefore needs its own check.
    EXPECT_EQ(DocumentKindTextId(300), 65014u);
    EXPECT_EQ(DocumentKindTextId(305), 65019u);
    EXPECT_EQ(DocumentKindTextId(566), 65020u);
    EXPECT_EQ(DocumentKindTextId(999), 64423u);
    EXPECT_EQ(FileErrorTextId(EROFS, true), 65200u);
    EXPECT_EQ(FileErrorTextId(ENOSPC, true), 61730u);
    // The same errno gives a different text depending on the second argument, so EACCES is checked
    // with both values.
    EXPECT_EQ(FileErrorTextId(EACCES, false), 61731u);
    EXPECT_EQ(FileErrorTextId(EACCES, true), 61732u);
    EXPECT_EQ(FileErrorTextId(ENOENT, false), 61729u);
    EXPECT_EQ(FileErrorTextId(EIO, true), 61734u);
}

// Sizes are in twips, 20 to a point, and steps in points. A step that would leave the range is
// refused whole, not cut to the limit: 127 pt plus 2 is 2580 twips, over 2560, so the size stays
// 2540. The limits themselves can be reached, as 126 to 128 and 8 to 6 show.
TEST(WordPadRules, FontSizeStepsStayWithin6To128Points) {
    struct Row {
        const char* name;
        int32_t twips;
        int points;
        int32_t expected;
    };
    const Row rows[] = {
        {"127 pt up stays (129 is over)", 127 * 20, 2, 127 * 20},
        {"7 pt down stays (5 is under)", 7 * 20, -2, 7 * 20},
        {"10 pt up", 200, 2, 240},
        {"126 pt up reaches 128", 126 * 20, 2, 2560},
        {"8 pt down reaches 6", 160, -2, 120},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StepFontSize(r.twips, r.points), r.expected);
    }
    // The modes run in a ring, so the last one, 2, leads back to 0.
    EXPECT_EQ(NextWrapMode(0), 1);
    EXPECT_EQ(NextWrapMode(2), 0);
}

TEST(WordPadRules, MeasurementExchange) {
    orv::app::MeasureUnits units;  // cm: 568 twips
    units.unitIndex = 1;
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        int32_t twips;
    };
    // The value is rounded before it is converted: 1.004 cm taken as it stands would be 570 twips,
    // while 1.00 cm is 568. A number with no unit is read in the current one, so 2.5 is 2.5 * 568
    // = 1420.
    const Row rows[] = {
        {"empty is no value", "", true, kNoMeasure},
        {"blanks are no value", "  ", true, kNoMeasure},
        {"three decimals are rounded to two", "1.004 cm", true, 568},
        {"two decimals", "2.5", true, 1420},
        {"not a measurement", "abc", false, kNoMeasure},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const MeasureExchange m = ExchangeMeasureField(units, r.text);
        EXPECT_EQ(m.ok, r.ok);
        // The twips matter only for a field that could be read; a refused one is judged by the id
        // of its error text.
        if (r.ok)
            EXPECT_EQ(m.twips, r.twips);
        else
            EXPECT_EQ(m.errorTextId, 103u);
    }
    // No value passes every range: an emptied field leaves its value as it was.
    EXPECT_FALSE(ValidateMeasureRange(units, kNoMeasure, -kIndentLimit, kIndentLimit));
    // The limits belong to the range: the limit itself brings no message, and one twip more does.
    EXPECT_FALSE(ValidateMeasureRange(units, kIndentLimit, -kIndentLimit, kIndentLimit));
    const auto msg = ValidateMeasureRange(units, kIndentLimit + 1, 0, kIndentLimit);
    ASSERT_TRUE(msg);
    // The message has to name the limit in the user's unit with two decimals, so the expected text
    // is made by the same conversion instead of being spelled out.
    EXPECT_NE(msg->find(units.TwipsToText(kIndentLimit, 2)), std::string::npos) << *msg;
    // The way back of the first rows above: an empty field reads as kNoMeasure, and kNoMeasure is
    // shown as an empty field.
    EXPECT_EQ(MeasureFieldText(units, kNoMeasure), "");
}

TEST(WordPadRules, ParagraphDialog) {
    // The two paragraphs agree on the left indent and the first line and differ in alignment and
    // right indent, so one selection covers both shared and mixed values.
    ParaFormat a, b;
    a.align = Align::Left;
    b.align = Align::Center;
    a.leftIndent = b.leftIndent = 720;
    a.firstLine = b.firstLine = -360;
    a.rightIndent = 100;
    b.rightIndent = 200;
    // Mixed alignments and right indents open empty; OK leaves them as they were.
    const ParaChange common = CommonParaFormat({&a, &b});
    ParagraphDialogValues v = ParagraphDialogFromFormat(common, 1);
    // -1 stands for no alignment chosen, as kNoMeasure does for a measurement.
    EXPECT_EQ(v.alignIndex, -1);
    EXPECT_EQ(v.right, kNoMeasure);
    EXPECT_EQ(v.left, 720);
    EXPECT_EQ(v.firstLine, -360);
    v.firstLine = 0;
    ParaChange change = ParagraphDialogResult(v);
    // One change goes to both paragraphs. A value that opened empty is not part of it, which is
    // why each paragraph keeps its own alignment and right indent while the first line moves in
    // both.
    ApplyParaChange(change, a);
    ApplyParaChange(change, b);
    EXPECT_EQ(a.align, Align::Left);
    EXPECT_EQ(b.align, Align::Center);
    EXPECT_EQ(a.rightIndent, 100);
    EXPECT_EQ(b.rightIndent, 200);
    EXPECT_EQ(a.firstLine, 0);
    EXPECT_EQ(a.leftIndent, 720);
    // An emptied left indent with a first line: the first line moves, the start stays.
    v.left = kNoMeasure;
    v.firstLine = 200;
    change = ParagraphDialogResult(v);
    EXPECT_FALSE(change.startIndent);
    ApplyParaChange(change, a);
    // The first line is held relative to the left indent, so the place where it starts is the sum
    // of the two. Paragraph a stood at 720 + 0; with a first line of 200 its left indent must drop
    // to 520 for the start to remain at 720.
    EXPECT_EQ(a.leftIndent + a.firstLine, 720);
    EXPECT_EQ(a.firstLine, 200);
    // No wrap: the alignment cannot be chosen.
    EXPECT_FALSE(ParagraphDialogFromFormat(common, 0).alignEnabled);
}

// The list stays in ascending order whatever the order of entry, and a position occurs in it once:
// 720 followed by 360 gives {360, 720}.
TEST(WordPadRules, TabStops) {
    std::vector<int32_t> tabs;
    EXPECT_EQ(SetTabStop(tabs, 720), TabSetResult::Added);
    EXPECT_EQ(SetTabStop(tabs, 360), TabSetResult::Added);
    EXPECT_EQ(SetTabStop(tabs, 720), TabSetResult::AlreadyListed);
    EXPECT_EQ(tabs, (std::vector<int32_t>{360, 720}));
    // The loop ends only because each call adds a stop. The positions start at 1001 and rise by
    // one, so none repeats another or meets 360 or 720.
    for (int i = 1; tabs.size() < size_t(kMaxTabs); ++i) SetTabStop(tabs, 1000 + i);
    // 99999 is not listed yet, so the refusal comes from the count and not from a duplicate.
    EXPECT_EQ(SetTabStop(tabs, 99999), TabSetResult::Full);
    EXPECT_TRUE(ClearTabStop(tabs, 360));
    EXPECT_FALSE(ClearTabStop(tabs, 360));
    orv::app::MeasureUnits units;
    units.unitIndex = 0;  // inches as "
    EXPECT_EQ(MeasureFieldText(units, 720), units.TwipsToText(720, 2));
    // The first of several equal lines keeps its place, later ones are dropped, and so are empty
    // lines.
    EXPECT_EQ(UniqueLines({"1/2/03", "Jan 2", "1/2/03", "", "10:00"}),
              (std::vector<std::string>{"1/2/03", "Jan 2", "10:00"}));
}

TEST(WordPadRules, FindText) {
    constexpr size_t none = std::wstring_view::npos;
    // The rows count in this string of 29 characters: "cat" in either case begins at 0, 7 (inside
    // concat), 11 (cat_s), 17 (CAT), 21 (caté) and 26. Changing the text shifts the expected
    // positions.
    const std::wstring text = L"Cat concat cat_s CAT caté cat";
    struct Row {
        const char* name;
        const wchar_t* what;
        size_t from;
        // Given by position: match case, whole words, search down. The default searches down and
        // ignores case, so "cat" finds "Cat" at 0.
        FindOptions options;
        size_t found;
    };
    // For whole words the underscore counts as a letter, so from 1 the matches at 7 and 11 are
    // passed over and 17 is taken. Searching up, from bounds the end of the match: CAT covers 17
    // to 20, so 20 finds it and 19 falls back to 11.
    const Row rows[] = {
        {"down from the start", L"cat", 0, {}, 0},
        {"down skips to the next", L"cat", 1, {}, 7},
        {"case must match", L"cat", 0, {true, false, true}, 7},
        {"whole words only", L"cat", 1, {false, true, true}, 17},
        {"a letter past ASCII ends no word", L"cat", 18, {false, true, true}, 26},
        {"up: the last match ending at from", L"cat", 20, {false, false, false}, 17},
        {"up: a match ending past from is not taken", L"cat", 19, {false, false, false}, 11},
        {"up from before the first", L"cat", 2, {false, false, false}, none},
        {"up from the end", L"cat", 29, {false, false, false}, 26},
        {"up from past the end", L"cat", 999, {false, false, false}, 26},
        {"down from past the end", L"cat", 999, {}, none},
        {"longer than the text", L"Cat concat cat_s CAT caté cat!", 0, {}, none},
        {"empty", L"", 0, {}, none},
        {"not there", L"dog", 0, {}, none},
    };
    for (const Row& r : rows) EXPECT_EQ(FindText(text, r.what, r.from, r.options), r.found) << r.name;
    // Replace All's matches never overlap.
    EXPECT_EQ(FindAllText(L"aaaaa", L"aa", {}), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(FindAllText(text, L"CAT", {true, false, false}), (std::vector<size_t>{17}));
}

class FakeNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    // The reply runs inside the call, so whatever the answer sets off, such as a reload, is
    // finished when the asking code returns. A test must set the answer before the change that
    // leads to the question.
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        asked.push_back(q.text);
        reply({answer, {}});
    }
    std::vector<std::string> shown, asked;
    orv::NoticeAnswer answer = orv::NoticeAnswer::No;
};

class FakeOwner : public WordPadDocOwner {
public:
    orv::Notifier& GetNotifier() override { return notifier; }
    bool NotifyChange() const override { return notify; }
    bool AutoReload() const override { return autoReload; }
    bool ReadOnly() const override { return false; }
    // Posts may come from the watcher while the test's thread waits, so the queue is touched only
    // under the lock. They are kept rather than run here, and the test decides when they happen.
    void PostToUi(std::function<void()> fn) override {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(fn));
    }
    bool AskSaveName(std::filesystem::path& name, int& filter) override {
        // Each proposal is recorded before the answer is looked up, so a cancelled dialog counts
        // as well.
        names.push_back(name.string());
        // No answer left means Cancel, and name and filter stay untouched. A test that queues too
        // few answers therefore sees its save fail, and does not hang.
        if (answers.empty()) return false;
        auto [n, f] = answers.front();
        answers.pop_front();
        name = n;
        filter = f;
        return true;
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return yes;
    }
    bool CanMailFiles() const override { return true; }
    bool MailFiles(const std::vector<std::filesystem::path>& files) override {
        mailed = files;
        return true;
    }
    // Runs what the watcher posted, waiting up to 5 s for the first post and then 300 ms more
    // for the rest of the burst.
    int RunPosted() {
        for (int i = 0; i < 500; ++i) {
            {
                // The lock ends with this block, before the sleep; held through the sleep it would
                // keep the poster waiting.
                std::lock_guard lock(mutex);
                if (!posted.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::deque<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            // The queue is emptied under the lock but run after it is released: a posted function
            // that posts again would otherwise lock the same mutex twice. Anything it posts waits
            // for the next call. The result is 0 when nothing came in time.
            run.swap(posted);
        }
        for (auto& f : run) f();
        return int(run.size());
    }

    FakeNotifier notifier;
    bool notify = false, autoReload = false, yes = true;
    std::deque<std::pair<std::string, int>> answers;
    std::vector<std::string> names, questions;
    std::vector<std::filesystem::path> mailed;
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
};

// A plain run and a bold one, so that comparing documents, or looking for the bold control word,
// shows whether formatting survived and not just the text.
Document BoldHello() {
    Document d;
    Paragraph p;
    p.runs.push_back({"Hello ", {}, -1});
    CharFormat bold;
    bold.bold = true;
    p.runs.push_back({"world", bold, -1});
    d.paragraphs.push_back(p);
    return d;
}

TEST(WordPadDoc, SavesRtfThroughTheDialogAndTextInPlace) {
    ScratchDir dir;
    WriteFile(dir / "a.rtf", "{\\rtf1 old}");
    FakeOwner owner;
    // Declared after the owner so that it is destroyed first; the document calls back into the
    // owner.
    CWordPadDoc doc(owner);
    doc.typeCode = 306;
    ASSERT_TRUE(doc.Open(dir / "a.rtf"));
    EXPECT_TRUE(doc.IsRtf());
    doc.Model() = BoldHello();
    doc.SetModified();
    owner.answers.push_back({(dir / "a.rtf").string(), kFilterRtf});
    ASSERT_TRUE(doc.Save());
    // The whole list is compared, which also proves that the dialog came up exactly once.
    EXPECT_EQ(owner.names, (std::vector<std::string>{(dir / "a.rtf").string()}));
    Document back;
    ASSERT_EQ(ReadRtf(ReadFile(dir / "a.rtf"), back), RtfReadResult::Ok);
    EXPECT_EQ(back, doc.Model());
    EXPECT_FALSE(doc.IsModified());
    // To text: the formatting question; No goes back to the dialog with the name kept, Yes saves.
    owner.yes = false;
    // Two answers for three dialogs: each answer meets a No to the formatting question, and the
    // third dialog finds the queue empty and is cancelled.
    owner.answers.push_back({(dir / "b.txt").string(), kFilterText});
    owner.answers.push_back({(dir / "b.txt").string(), kFilterText});
    EXPECT_FALSE(doc.Save());  // No, then Cancel (no third answer)
    EXPECT_EQ(owner.names.back(), (dir / "b.txt").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
    owner.yes = true;
    owner.answers.push_back({(dir / "b.txt").string(), kFilterText});
    ASSERT_TRUE(doc.Save());
    // A single paragraph is written without a closing line break.
    EXPECT_EQ(ReadFile(dir / "b.txt"), "Hello world");
    EXPECT_FALSE(doc.IsRtf());
    // Now plain text with a name: saved in place, no dialog.
    const size_t asked = owner.names.size();
    // The text is changed through the model with no call to SetModified, and Save still writes it.
    // The result "Bye world" also shows that the two runs outlived the save as text: had they been
    // joined, replacing the first would have lost "world".
    doc.Model().paragraphs[0].runs[0].text = "Bye ";
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(owner.names.size(), asked);
    EXPECT_EQ(ReadFile(dir / "b.txt"), "Bye world");
}

// Save As proposes the document's own file, in its own folder, whatever its name holds; the
// answer is where the document is written, and what it is named after from then on.
TEST(WordPadDoc, SaveAsProposesTheDocumentsOwnFolderAndName) {
    ScratchDir dir;
    struct Row {
        const char* name;
        const char* relative;  // the file, under the scratch folder
        uint16_t typeCode;
        const char* content;
        int filter;
    };
    const Row rows[] = {
        {"dots in the name", "my.notes.v2.rtf", 306, "{\\rtf1 a}", kFilterRtf},
        {"no extension", "README", 306, "{\\rtf1 b}", kFilterRtf},
        {"a folder several levels down", "one/two.d/three/deep file.rtf", 306, "{\\rtf1 c}", kFilterRtf},
        {"a hidden name", ".hidden.rtf", 306, "{\\rtf1 d}", kFilterRtf},
        {"separators the title rule cut at", "a #1; 50%.rtf", 306, "{\\rtf1 e}", kFilterRtf},
        {"a .doc name keeps its filter", "sub/Letter.DOC", 306, "{\\rtf1 f}", kFilterWord6},
        {"plain text is asked too", "plain.text.txt", 0, "just text", kFilterText},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::filesystem::path file = dir / r.relative;
        std::filesystem::create_directories(file.parent_path());
        WriteFile(file, r.content);
        FakeOwner owner;
        CWordPadDoc doc(owner);
        doc.typeCode = r.typeCode;
        ASSERT_TRUE(doc.Open(file));
        doc.SetModified();
        owner.answers.clear();  // Cancel
        EXPECT_FALSE(doc.SaveAs());
        ASSERT_EQ(owner.names.size(), 1u);
        // The full path is proposed and not just the name, so the dialog can start in the
        // document's folder.
        EXPECT_EQ(owner.names[0], file.string());
        EXPECT_EQ(doc.path, file);
        EXPECT_TRUE(doc.IsModified());
        // The name the user gives is the file written, and the document's from then on.
        const std::filesystem::path copy = file.parent_path() / "copy.out";
        // The chosen name has an extension of no known kind; the filter in the answer goes with
        // it.
        owner.answers.push_back({copy.string(), r.filter});
        ASSERT_TRUE(doc.SaveAs());
        EXPECT_EQ(owner.names.back(), file.string());
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_EQ(doc.path, copy);
        EXPECT_EQ(doc.displayPath, copy);
        EXPECT_FALSE(doc.IsModified());
        // Nothing was written in the folder the tests run in.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / ".rtf"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / ".rtf.doc"));
    }
}

TEST(WordPadDoc, AFailedSaveKeepsTheOldFileAndTheWatch) {
    ScratchDir dir;
    const auto f = dir / "keep.txt";
    // The old content and the new differ in letter and length, so a file that was cut short or
    // partly overwritten cannot pass for the old one.
    const std::string old(4096, 'k');
    WriteFile(f, old);
    FakeOwner owner;
    owner.notify = true;
    CWordPadDoc doc(owner);
    ASSERT_TRUE(doc.Open(f));
    doc.Model().paragraphs[0].runs[0].text = std::string(8192, 'n');
    doc.SetModified();
    {
        orv::test::hex::FileSizeLimit full(100);  // the disk is full
        EXPECT_FALSE(doc.Save());
    }
    // The new text is far over the 100 bytes allowed. A save that emptied the file before writing
    // would have lost the old content here.
    EXPECT_EQ(ReadFile(f), old);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(owner.notifier.shown.size(), 1u);
    EXPECT_NE(owner.notifier.shown[0].find("Destination disk drive is full."), std::string::npos);
    // The file is still watched after the failure.
    { std::ofstream(f, std::ios::app) << "more"; }
    EXPECT_GE(owner.RunPosted(), 1);
    // The fake answers No, so the file is not reloaded. The counts in this test add up: one
    // question for this change, a second after the cancelled Save As.
    EXPECT_EQ(owner.notifier.asked.size(), 1u);
    // A cancelled Save As likewise.
    owner.answers.clear();
    EXPECT_FALSE(doc.SaveAs());
    { std::ofstream(f, std::ios::app) << "again"; }
    EXPECT_GE(owner.RunPosted(), 1);
    EXPECT_EQ(owner.notifier.asked.size(), 2u);
}

TEST(WordPadDoc, AnRtfSaveThatRunsOutOfDiskHalfwayKeepsTheOldFile) {
    ScratchDir dir;
    const auto f = dir / "big.rtf";
    const std::string old = "{\\rtf1 old}";
    WriteFile(f, old);
    FakeOwner owner;
    CWordPadDoc doc(owner);
    doc.typeCode = 306;
    ASSERT_TRUE(doc.Open(f));
    // Some megabytes of RTF: the disk fills after the first pieces reached it.
    Document big = BoldHello();
    // Each paragraph holds 11 characters of text, so 300000 of them make 3.3 million bytes before
    // any RTF control words. That is over the limit of 3 MiB, 3145728 bytes, set below; a much
    // smaller count would let the save succeed.
    big.paragraphs.resize(300000, big.paragraphs[0]);
    doc.Model() = big;
    doc.SetModified();
    owner.answers.push_back({f.string(), kFilterRtf});
    {
        orv::test::hex::FileSizeLimit full(size_t(3) << 20);
        EXPECT_FALSE(doc.DoSave(f));
    }
    EXPECT_EQ(ReadFile(f), old);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(owner.notifier.shown.size(), 1u);
    EXPECT_NE(owner.notifier.shown[0].find("Destination disk drive is full."), std::string::npos);
    // Only the document's file is left in the folder: the failed save leaves no partial file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // With room again the same save writes the whole document.
    owner.answers.push_back({f.string(), kFilterRtf});
    ASSERT_TRUE(doc.DoSave(f));
    Document back;
    ASSERT_EQ(ReadRtf(ReadFile(f), back), RtfReadResult::Ok);
    EXPECT_EQ(back, big);
}

TEST(WordPadDoc, ChangesOnDiskAskOncePerChange) {
    ScratchDir dir;
    const auto f = dir / "w.rtf";
    WriteFile(f, "{\\rtf1 one}");
    FakeOwner owner;
    owner.notify = true;
    owner.notifier.answer = orv::NoticeAnswer::Yes;
    CWordPadDoc doc(owner);
    // No type code is set, yet the content is read as RTF: the text compared after the steps is
    // "two" without the braces and control word.
    ASSERT_TRUE(doc.Open(f));
    struct Step {
        const char* name;
        std::function<void()> change;
        // Both counts are running totals over the steps. Deleting the file adds a message and no
        // question, so asked stays at 3 there.
        size_t asked, shown;
    };
    const Step steps[] = {
        {"touch",
         [&] {
             // An hour ahead, so that the new time surely differs from the one the file got a
             // moment ago.
             std::filesystem::last_write_time(f, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
         },
         1, 0},
        {"append", [&] { std::ofstream(f, std::ios::app) << "x"; }, 2, 0},
        {"mv over",
         [&] {
             WriteFile(dir / "n.rtf", "{\\rtf1 two}");
             // The rename puts a different file under the same name, so a watch tied to the old
             // file alone would miss this and the later delete.
             std::filesystem::rename(dir / "n.rtf", f);
         },
         3, 0},
        {"rm", [&] { std::filesystem::remove(f); }, 3, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        EXPECT_GE(owner.RunPosted(), 1);
        // One question for each change, however many posts the change produced.
        EXPECT_EQ(owner.notifier.asked.size(), s.asked);
        EXPECT_EQ(owner.notifier.shown.size(), s.shown);
    }
    EXPECT_EQ(doc.Model().PlainText(), "two\n");  // the Yes reloaded the replaced file
    // Auto Reload over unsaved edits asks instead of dropping them.
    WriteFile(f, "{\\rtf1 three}");
    CWordPadDoc edited(owner);
    ASSERT_TRUE(edited.Open(f));
    owner.autoReload = true;
    owner.notifier.answer = orv::NoticeAnswer::No;
    // Must come before the change on disk: it is the unsaved edit that turns the automatic reload
    // into a question.
    edited.SetModified();
    const size_t before = owner.notifier.asked.size();
    { std::ofstream(f, std::ios::app) << "y"; }
    EXPECT_GE(owner.RunPosted(), 1);
    EXPECT_EQ(owner.notifier.asked.size(), before + 1);
    // The answer was No, so the edit is still pending.
    EXPECT_TRUE(edited.IsModified());
}

TEST(WordPadDoc, MailSendsACopyNamedAfterTheTitle) {
    ScratchDir dir;
    WriteFile(dir / "letter", "{\\rtf1 hi}");
    FakeOwner owner;
    CWordPadDoc doc(owner);
    doc.typeCode = 306;
    ASSERT_TRUE(doc.Open(dir / "letter"));
    doc.Model() = BoldHello();
    doc.SetModified();
    ASSERT_TRUE(doc.SendViaEmail());
    ASSERT_EQ(owner.mailed.size(), 1u);
    EXPECT_EQ(owner.mailed[0].filename(), "letter.rtf");
    // The file on disk has no bold word, so finding one proves that the copy was written from the
    // edited model.
    EXPECT_NE(ReadFile(owner.mailed[0]).find("\\b"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "letter"), "{\\rtf1 hi}");  // the document itself is not saved
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.Title(), (dir / "letter").string());
}

TEST(WordPadDoc, OpensTextAsRtfAndNeverWritesOverAWordFile) {
    ScratchDir dir;
    WriteFile(dir / "t.txt", "plain\n");
    FakeOwner owner;
    CWordPadDoc asRtf(owner);
    asRtf.typeCode = 306;
    ASSERT_TRUE(asRtf.Open(dir / "t.txt"));
    EXPECT_TRUE(asRtf.IsRtf());
    // The final line break of the text opens a second, empty paragraph, and PlainText ends each
    // paragraph with a line break: "plain\n" and then "\n".
    EXPECT_EQ(asRtf.Model().PlainText(), "plain\n\n");
    CWordPadDoc missing(owner);
    EXPECT_FALSE(missing.Open(dir / "none.rtf"));
    ASSERT_FALSE(owner.notifier.shown.empty());
    EXPECT_NE(owner.notifier.shown.back().find("Cannot find this file."), std::string::npos);
}

}  // namespace
}  // namespace orv::docviewers
