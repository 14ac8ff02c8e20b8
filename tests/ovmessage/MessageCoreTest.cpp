// The library's display-free parts: formatters, the progress model, the replace dialog's lines
// and the ZIP engine callback tables (boxes recorded instead of shown).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "common/LocaleDates.h"
#include "ovmessage/core/ConfirmReplace.h"
#include "ovmessage/core/MessageCallbacks.h"
#include "ovmessage/core/MessageTexts.h"
#include "ovmessage/core/ProgressModel.h"
#include "ovmessage/core/ReplaceAnswer.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

// The rules behind the boxes and dialogs are checked here without a display. Text helpers format
// numbers and fill templates; the progress model takes ranges, positions and states and hands back
// a view; the replace dialog's lines and results are computed from a path and an archive entry.
// The callback tables talk to a prompter, which RecordingPrompter replaces so that each box is
// noted and answered at once. Most tests walk a table of cases. State lives in the model or in the
// engine operation, so cases that must not affect each other make new ones.
TEST(OvMessageTexts, FormattersGroupByThreeWithCommas) {
    struct Case {
        uint32_t value;
        const char* text;
    };
    for (auto c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{1234567, "1,234,567"},
                   Case{UINT32_MAX, "4,294,967,295"}})
        EXPECT_EQ(FormatWithCommas(c.value), c.text) << c.value;
    struct SizeCase {
        double value;
        const char* text;
    };
    // Sizes are rounded to the nearest whole number, so 0.4 gives 0 and 1048575.6 gives 1,048,576.
    // A negative size shows as 0.
    for (auto c : {SizeCase{0.0, "0"}, SizeCase{0.4, "0"}, SizeCase{-3.0, "0"}, SizeCase{1048576.0, "1,048,576"},
                   SizeCase{1048575.6, "1,048,576"}, SizeCase{5.0 * 1024 * 1024 * 1024, "5,368,709,120"}})
        EXPECT_EQ(FormatSizeWithCommas(c.value), c.text) << c.value;
    // Two results side by side: each call returns its own string.
    std::string a = FormatWithCommas(1000), b = FormatWithCommas(2000);
    EXPECT_EQ(a + "/" + b, "1,000/2,000");
    // This value has more digits than a double holds exactly, so it checks that bytes are
    // formatted as integers all the way.
    EXPECT_EQ(FormatBytesWithCommas(UINT64_MAX), "18,446,744,073,709,551,615");
}

TEST(OvMessageTexts, TemplatesTakeValuesAsData) {
    // The third value itself contains %s and %d. It must come out as it went in, which shows that
    // inserted values are not searched for placeholders.
    EXPECT_EQ(FillTemplate("file %s of %s: %s", {"1", "2", "%s%d"}), "file 1 of 2: %s%d");
    // Only %s is a placeholder. Both %d and the doubled percent sign stay in the text, and the 5
    // goes to the %s.
    EXPECT_EQ(FillTemplate("%d%% and %s", {"5"}), "5%% and %s");
    EXPECT_EQ(LibraryText(57344), "Orvo Browser");
    EXPECT_EQ(LibraryText(57395), "");  // a number without a text
    // The byte 0xFF is no valid UTF-8 and becomes the four characters \xFF, while the valid
    // two-byte sequence is kept. The literal is split because b is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(ToValidUtf8("a\xff"
                          "b\xc3\xa9"),
              "a\\xFFb\xc3\xa9");
}

// The caller's protocol: a batch of files with ranges 0..count and 0..100.
TEST(OvMessageProgressModel, PositionArithmetic) {
    ProgressModel m(kKindDownload, "");
    m.Init(0, 4, 0, 100);
    bool changed = false;
    EXPECT_EQ(m.SetPos(50, 3, &changed), 1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m.View().filePercent, 50);
    // File 3 at 50 means two finished files of 100 each plus 50, so 250 of 400.
    EXPECT_EQ(m.View().totalPos, 250);
    // 250 of 400 is 62.5 percent, and the fraction is dropped.
    EXPECT_EQ(m.View().totalPercent, 62);
    EXPECT_EQ(m.View().filePos, 50);
    // The same pair again changes nothing, also after a new batch.
    EXPECT_EQ(m.SetPos(50, 3, &changed), 1);
    EXPECT_FALSE(changed);
    m.SetPos(75, 4);
    // A new batch resets the bar but not the percentage or the remembered pair. Sending 75 and 4
    // again therefore counts as no change, although the range is now ten files.
    m.Init(0, 10, 0, 100);
    EXPECT_EQ(m.View().filePercent, 75);  // the texts stay until a new pair
    EXPECT_EQ(m.View().filePos, 0);
    EXPECT_EQ(m.SetPos(75, 4, &changed), 1);
    EXPECT_FALSE(changed);
    m.SetPos(0, 0);
    EXPECT_EQ(m.View().totalPos, 0);
    EXPECT_EQ(m.View().totalPercent, 0);
    m.SetPos(100, 10);
    // Nine finished files plus 100 make 1000 of 1000, so the last file at its end fills the bar
    // exactly.
    EXPECT_EQ(m.View().totalPercent, 100);
    EXPECT_EQ(m.View().totalPos, m.View().totalRange);
}

TEST(OvMessageProgressModel, BadRangesAndPositionsStayDefined) {
    struct Case {
        int32_t first, last, low, high, pos, file;
        int64_t filePercent, totalPercent;
    };
    // Empty or reversed ranges and negative positions give 0 percent instead of a division by
    // zero. Percentages are not capped: position 101 in the first of four files gives 101 for the
    // file and 101 of 400, so 25, in total. With INT_MAX the products pass 32 bits: INT_MAX files
    // with the last one at 0 must give 99.
    for (auto c :
         {Case{0, 0, 0, 0, 50, 1, 0, 0}, Case{5, 3, 0, 100, 50, 1, 50, 0}, Case{0, 4, 10, 0, 5, 1, 0, 1},
          Case{0, 4, 0, 100, -1, 1, 0, 0}, Case{0, 4, 0, 100, 101, 1, 101, 25},
          Case{0, 1, 0, 100, INT_MAX, 1, int64_t(INT_MAX), int64_t(INT_MAX)}, Case{0, 2, 0, 100, 10, -5, 10, 0},
          Case{0, INT_MAX, 0, 100, 0, INT_MAX, 0, 99}, Case{-3, -1, -100, 100, 0, 1, 0, 0}}) {
        ProgressModel m(kKindUpload, "");
        m.Init(c.first, c.last, c.low, c.high);
        EXPECT_EQ(m.SetPos(c.pos, c.file), 1);
        const ProgressView& v = m.View();
        EXPECT_EQ(v.filePercent, c.filePercent) << c.pos << " " << c.low << ".." << c.high;
        EXPECT_EQ(v.totalPercent, c.totalPercent) << c.file << " " << c.first << ".." << c.last;
        EXPECT_GE(v.filePos, 0);
        // The bar is held inside its range even where the percentage goes past 100, and a range is
        // at least 1, so a view can be drawn whatever the caller sent.
        EXPECT_LE(v.filePos, v.fileRange);
        EXPECT_GE(v.totalPos, 0);
        EXPECT_LE(v.totalPos, v.totalRange);
        EXPECT_GE(v.fileRange, 1);
        EXPECT_GE(v.totalRange, 1);
    }
}

TEST(OvMessageProgressModel, StatusLines) {
    ProgressModel m(kKindUpload, "");
    m.Init(0, 12, 0, 100);
    // This text stands until the first SetStatus call.
    EXPECT_EQ(m.View().status, "Please wait...");
    m.SetStatus("index.html", 1);
    EXPECT_EQ(m.View().status, "Uploading file 1 of 12: index.html");
    // File number 0 means no numbering, so the text stands alone without the "Uploading file"
    // part.
    m.SetStatus("index.html", 0);
    EXPECT_EQ(m.View().status, "index.html");
    m.SetStatus("%s%d %n", 2);
    // The name goes in as data, so its percent signs have no effect.
    EXPECT_EQ(m.View().status, "Uploading file 2 of 12: %s%d %n");
    m.SetStatus("", 0);
    EXPECT_EQ(m.View().status, "");
    std::string longName(10000, 'x');
    m.SetStatus(longName, 0);
    // Long names are kept in full; the model does not shorten them.
    EXPECT_EQ(m.View().status.size(), 10000u);
    m.SetStatus("bad\xfe", 0);
    EXPECT_EQ(m.View().status, "bad\\xFE");
    // A text equal but for letter case is not set again.
    m.SetStatus("Name.TXT", 0);
    // Starts as true so that the check only passes if the model writes false itself.
    bool changed = true;
    m.SetStatus("name.txt", 0, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(m.View().status, "Name.TXT");

    ProgressModel big(kKindDownload, "");
    big.Init(0, 1204, 0, 100);
    big.SetStatus("a", 3);
    // The file count gets its thousands comma just as sizes do.
    EXPECT_EQ(big.View().status, "Downloading file 3 of 1,204: a");
    struct KindCase {
        int32_t kind;
        const char* text;
    };
    // Kinds 0, 4 and 99 have no verb, so even a numbered file shows as its bare name. Without Init
    // the count is 1, hence "1 of 1".
    for (auto c : {KindCase{1, "Compressing file 1 of 1: f"}, KindCase{2, "Extracting file 1 of 1: f"},
                   KindCase{3, "Testing file 1 of 1: f"}, KindCase{11, "Transferring file 1 of 1: f"}, KindCase{0, "f"},
                   KindCase{4, "f"}, KindCase{99, "f"}}) {
        ProgressModel k(c.kind, "");
        EXPECT_EQ(k.ComposeStatus("f", 1), c.text) << c.kind;
    }
}

TEST(OvMessageProgressModel, CancelPauseAndStopStates) {
    ProgressModel m(kKindDownload, "");
    m.Init(0, 2, 0, 100);
    EXPECT_TRUE(m.CloseAsks());
    // Cancelling is a request to the running work. It disables the button and makes later closing
    // stop asking, but it does not end the updates, so the next position and text still show.
    EXPECT_TRUE(m.Cancel());
    EXPECT_EQ(m.IsCancelled(), 1);
    EXPECT_EQ(m.View().status, "Please wait, cancelling...");
    EXPECT_FALSE(m.View().cancelEnabled);
    EXPECT_FALSE(m.CloseAsks());
    // Still running: positions and texts show.
    EXPECT_EQ(m.SetPos(40, 1), 1);
    EXPECT_EQ(m.View().filePercent, 40);
    EXPECT_EQ(m.SetStatus("x", 0), 1);
    EXPECT_EQ(m.View().status, "x");

    ProgressModel p(kKindDownload, "");
    EXPECT_TRUE(p.Pause());
    // Pausing also reports as cancelled, so the working side stops in the same way. What differs
    // is the text, and both buttons go off.
    EXPECT_EQ(p.IsCancelled(), 1);
    EXPECT_EQ(p.View().status, "Please wait, stopping...");
    EXPECT_FALSE(p.View().cancelEnabled);
    EXPECT_FALSE(p.View().pauseEnabled);

    ProgressModel s(kKindDownload, "");
    s.Init(0, 2, 0, 100);
    s.SetPos(10, 1);
    // After Stop the setters return 0 instead of 1 and leave the view as it was: the file stays at
    // 10 percent. Cancel and Pause are refused, and the state does not count as cancelled, so a
    // caller can tell a stop from a user's wish.
    EXPECT_EQ(s.Stop(), 0);
    EXPECT_FALSE(s.View().cancelEnabled);
    EXPECT_EQ(s.SetPos(20, 1), 0);
    EXPECT_EQ(s.SetTotalRange(0, 9), 0);
    EXPECT_EQ(s.SetFileRange(0, 9), 0);
    EXPECT_EQ(s.SetStatus("y", 0), 0);
    EXPECT_EQ(s.View().filePercent, 10);
    EXPECT_NE(s.View().status, "y");
    EXPECT_FALSE(s.Cancel());
    EXPECT_FALSE(s.Pause());
    EXPECT_FALSE(s.CloseAsks());
    EXPECT_EQ(s.IsCancelled(), 0);
}

TEST(OvMessageProgressModel, SessionEndDecisions) {
    struct Case {
        int32_t kind;
        unsigned warning;
    };
    // Only extracting and compressing give a warning when the session is about to end, returned as
    // the number of its text. The other kinds return 0, which means nothing to ask.
    for (auto c : {Case{kKindExtract, 57356}, Case{kKindCompress, 57357}, Case{kKindTest, 0}, Case{kKindDownload, 0},
                   Case{kKindUpload, 0}, Case{kKindTransfer, 0}}) {
        ProgressModel m(c.kind, "");
        EXPECT_EQ(m.QueryEndSession(), c.warning) << c.kind;
        if (c.warning == 0) {
            // With no warning the session may end, and the running work learns of it through the
            // cancelled state.
            m.EndSession();
            EXPECT_EQ(m.IsCancelled(), 1) << c.kind;
        }
    }
}

TEST(OvMessageConfirm, EntryDatesParse) {
    struct Case {
        const char* text;
        std::optional<EntryDate> date;
    };
    // Years 0 to 29 count from 2000 and others from 1900, so 29 gives 2029, 30 gives 1930 and 103
    // gives 2003. Blanks before a number are allowed. A day that the month does not have, such as
    // 2/30, is refused, and so is a date without a time.
    const Case cases[] = {
        {"12/31/99 23:59", EntryDate{1999, 12, 31, 23, 59}},
        {"01/02/03 04:05", EntryDate{2003, 1, 2, 4, 5}},
        {"1/2/29 0:00", EntryDate{2029, 1, 2, 0, 0}},
        {"1/2/30 0:00", EntryDate{1930, 1, 2, 0, 0}},
        {"1/2/103 0:00", EntryDate{2003, 1, 2, 0, 0}},
        {"  1/ 2/03  4:05", EntryDate{2003, 1, 2, 4, 5}},
        {"6/15/2024 10:30", EntryDate{3924, 6, 15, 10, 30}},  // a four-digit year is 1900 + y
        {"", std::nullopt},
        {"13/45/99 25:61", std::nullopt},
        {"2/30/99 1:00", std::nullopt},
        {"12/31/99", std::nullopt},
        {"a/b/c d:e", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseEntryDate(c.text), c.date) << c.text;

    // Readable dates show in the user's formats; unreadable texts as they stand.
    const DateLocale& locale = DateLocale::User();
    // tm counts years from 1900 and months from 0, so 99 and 11 mean December 1999. The day was a
    // Friday (5) and the last of a 365-day year (364).
    struct tm when {};
    when.tm_year = 99;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 23;
    when.tm_min = 59;
    when.tm_wday = 5;
    when.tm_yday = 364;
    // The expected text is built with the same user formats, so the test holds under different
    // regional settings.
    EXPECT_EQ(EntryDateText("12/31/99 23:59"),
              locale.Format(locale.ShortDateFormat(), when) + " " + locale.Format(locale.ShortTimeFormat(), when));
    EXPECT_EQ(EntryDateText("13/45/99 25:61"), "13/45/99 25:61");
    EXPECT_EQ(EntryDateText(""), "");
}

TEST(OvMessageConfirm, ResultsBecomeReplaceAnswers) {
    struct Case {
        int result;
        NoticeAnswer button;
        bool forAll;
    };
    // An odd number such as 1 or 3 applies to all the files that follow. Numbers outside 0 to 4,
    // here -1 and 5, become No for this one file, so an unexpected result does not lead to
    // overwriting.
    const Case cases[] = {
        {0, NoticeAnswer::Yes, false}, {1, NoticeAnswer::Yes, true},     {2, NoticeAnswer::No, false},
        {3, NoticeAnswer::No, true},   {4, NoticeAnswer::Cancel, false}, {-1, NoticeAnswer::No, false},
        {5, NoticeAnswer::No, false},
    };
    for (const Case& c : cases) {
        Answer a = ReplaceAnswerOf(c.result);
        EXPECT_EQ(a.button, c.button) << c.result;
        EXPECT_EQ(a.forAll, c.forAll) << c.result;
        EXPECT_FALSE(a.secret) << c.result;
    }
}

TEST(OvMessageConfirm, LinesAboutTheTwoFiles) {
    test::ScratchDir dir;
    auto big = dir / "big.bin";
    {
        std::FILE* f = std::fopen(big.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    std::filesystem::resize_file(big, 5ull << 30);  // sparse: five gibibytes, no disk used
    archives::ZIPINFO entry;
    entry.unpackedSize = 0;
    entry.dateText = "12/31/99 23:59";
    ConfirmLines lines = MakeConfirmLines(big.string(), &entry);
    EXPECT_EQ(lines.exists, "The file '" + big.string() + "' already exists.");
    EXPECT_EQ(lines.existingSize, "5,368,709,120 bytes");
    EXPECT_EQ(lines.existingDate.rfind("modified on ", 0), 0u);
    // The compared string ends in two blanks, which is what an empty date and an empty time joined
    // by a blank would give. A longer line therefore holds something of a real date.
    EXPECT_GT(lines.existingDate.size(), std::string("modified on  ").size());
    EXPECT_EQ(lines.entrySize, "0 bytes");
    EXPECT_EQ(lines.entryDate, "modified on " + EntryDateText("12/31/99 23:59"));

    entry.unpackedSize = 5ull << 30;
    entry.dateText = "13/45/99 25:61";
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    // A link whose target is gone is treated like a missing file: the existing file's lines are
    // empty, while the entry's lines are still filled.
    for (auto missing : {dir / "missing", dir / "dangling"}) {
        ConfirmLines m = MakeConfirmLines(missing.string(), &entry);
        EXPECT_EQ(m.existingSize, "") << missing;
        EXPECT_EQ(m.existingDate, "") << missing;
        EXPECT_EQ(m.entrySize, "5,368,709,120 bytes");
        EXPECT_EQ(m.entryDate, "modified on 13/45/99 25:61");
    }
    // A null entry is allowed and leaves its size line empty; the existing path is still
    // described, here a folder.
    ConfirmLines folder = MakeConfirmLines(dir.Path().string(), nullptr);
    EXPECT_NE(folder.existingSize, "");
    EXPECT_EQ(folder.entrySize, "");

    struct Case {
        ConfirmButton button;
        int result;
    };
    // No button at all gives 2, the same as No, so the existing file is kept.
    for (auto c : {Case{ConfirmButton::Yes, 0}, Case{ConfirmButton::YesToAll, 1}, Case{ConfirmButton::No, 2},
                   Case{ConfirmButton::NoToAll, 3}, Case{ConfirmButton::Cancel, 4}, Case{ConfirmButton::None, 2}})
        EXPECT_EQ(ConfirmResultOf(c.button), c.result);
}

// Records every box and answers a fixed button.
class RecordingPrompter : public MessagePrompter {
public:
    // The standard flag tells which of the two box calls was made. StandardBox takes no owner, so
    // its records hold a null one.
    struct Shown {
        void* owner;
        std::string text;
        uint32_t style;
        bool standard;
    };
    int Box(void* owner, const std::string& text, uint32_t style) override {
        shown.push_back({owner, text, style, false});
        return answer;
    }
    int StandardBox(const std::string& text, uint32_t style) override {
        shown.push_back({nullptr, text, style, true});
        return answer;
    }
    std::vector<Shown> shown;
    // IDCANCEL differs from each of the answers that the tables give without a box (0, 1 and
    // IDYES), so a result also shows whether the prompter was asked.
    int answer = IDCANCEL;
};

TEST(OvMessageCallbacks, TypesShowAndAnswerAsTheTablesSay) {
    int owner = 0;
    struct Case {
        uint32_t type;
        int32_t a, b;
        const char* text;  // nullptr: no box
        int addAnswer, extractAnswer;
    };
    // For type 0 the two numbers choose the text: -1 asks for the first disk, 3 with -1 for the
    // last disk, and 3 with 5 for disk 3. Rows with a null text show nothing and return a fixed
    // answer, which differs between the callbacks for types 8 and 9.
    const Case cases[] = {
        {0, -1, -1, "Please insert the first disk", IDCANCEL, IDCANCEL},
        {0, 3, -1, "Please insert the last disk", IDCANCEL, IDCANCEL},
        {0, 3, 5, "Please insert disk 3", IDCANCEL, IDCANCEL},
        {1, 2, 4, "Please insert disk 2 of 4", IDCANCEL, IDCANCEL},
        {2, 0, 0, "The file 'a%s.zip' could not be opened", IDCANCEL, IDCANCEL},
        {3, 0, 0, "The file 'a%s.zip' could not be read", IDCANCEL, IDCANCEL},
        {4, 0, 0, "The file 'a%s.zip' could not be written to", IDCANCEL, IDCANCEL},
        {5, 0, 0, "This operation is only valid for zipping to removable media.", IDCANCEL, IDCANCEL},
        {6, 0, 0, "This operation is not valid for using the same source and target media.", IDCANCEL, IDCANCEL},
        {7, 0, 0, "The disk could not be formatted", IDCANCEL, IDCANCEL},
        {7, 1, 0, "The disk could not be wiped", IDCANCEL, IDCANCEL},
        {8, 0, 0, nullptr, 0, IDYES},
        {9, 0, 0, nullptr, 0, 1},
        {10, 0, 0, "The inserted disk is not the first disk, please insert the first disk", IDCANCEL, IDCANCEL},
        {12, 0, 0, nullptr, 1, 1},
        {13, 0, 0, nullptr, 0, 0},
        {14, 0, 0, nullptr, 1, 1},
        {0xFFFFFFFF, 0, 0, nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        // Each row goes through both callbacks with a new prompter and a new operation, so nothing
        // recorded or flagged by one call reaches the next.
        for (bool extract : {false, true}) {
            RecordingPrompter p;
            archives::ZipEngineOperation op;
            op.owner = &owner;
            // The %s in the file name must survive into the text, which shows that the name is not
            // used as a format.
            op.currentFile = "a%s.zip";
            int32_t r = extract ? DisplayExtract(p, c.type, MB_OKCANCEL | MB_ICONEXCLAMATION, c.a, c.b, &op)
                                : DisplayAdd(p, c.type, MB_OKCANCEL | MB_ICONEXCLAMATION, c.a, c.b, &op);
            EXPECT_EQ(r, extract ? c.extractAnswer : c.addAnswer) << c.type << " " << extract;
            if (!c.text) {
                EXPECT_TRUE(p.shown.empty()) << c.type;
                continue;
            }
            ASSERT_EQ(p.shown.size(), 1u) << c.type;
            EXPECT_EQ(p.shown[0].text, c.text);
            EXPECT_EQ(p.shown[0].owner, &owner);
            // For these types the engine's style reaches the prompter unchanged.
            EXPECT_EQ(p.shown[0].style, uint32_t(MB_OKCANCEL | MB_ICONEXCLAMATION));
        }
    }
    // A null owner and a null operation: a box without owner.
    RecordingPrompter p;
    EXPECT_EQ(DisplayAdd(p, 2, MB_OK, 0, 0, nullptr), IDCANCEL);
    ASSERT_EQ(p.shown.size(), 1u);
    EXPECT_EQ(p.shown[0].owner, nullptr);
    EXPECT_EQ(p.shown[0].text, "The file '' could not be opened");
}

TEST(OvMessageCallbacks, ErrorsShowOncePerOperationAndFamily) {
    auto texts = [](const RecordingPrompter& p) {
        std::vector<std::string> out;
        for (auto& s : p.shown) out.push_back(s.text);
        return out;
    };
    using V = std::vector<std::string>;
    {  // Archive family: the first report only; both answer 1; the box has OK only.
        RecordingPrompter p;
        archives::ZipEngineOperation op;
        EXPECT_EQ(DisplayAdd(p, 11, MB_YESNO, 14, 0, &op), 1);
        EXPECT_EQ(DisplayAdd(p, 11, MB_YESNO, 2, 0, &op), 1);
        EXPECT_EQ(texts(p), V{"The archive could not be written, your disk may be full"});
        EXPECT_EQ(p.shown[0].style, uint32_t(MB_OK));
        // The flags sit in the operation, one for each family. A report sets only its own family's
        // flag, and a later report with the same operation is then silent but still answers 1.
        EXPECT_EQ(op.archiveReported, 1u);
        EXPECT_EQ(op.extractReported, 0u);
    }
    {  // A code without a text takes the flag and shows nothing, nor does any later error.
        RecordingPrompter p;
        archives::ZipEngineOperation op;
        EXPECT_EQ(DisplayAdd(p, 11, 0, 99, 0, &op), 1);
        EXPECT_EQ(DisplayAdd(p, 11, 0, 2, 0, &op), 1);
        EXPECT_TRUE(p.shown.empty());
    }
    {  // Extraction: 41 then 49 shows nothing (41 takes the flag) but marks the decryption problem.
        RecordingPrompter p;
        archives::ZipEngineOperation op;
        op.errorFamily = archives::kZipFamilyExtract;
        DisplayExtract(p, 11, 0, 41, 0, &op);
        DisplayExtract(p, 11, 0, 49, 0, &op);
        EXPECT_TRUE(p.shown.empty());
        EXPECT_EQ(op.decryptProblem, 1u);
    }
    {  // 49 with the decryption problem already marked by the engine: the skipped-files text.
        RecordingPrompter p;
        archives::ZipEngineOperation op;
        op.errorFamily = archives::kZipFamilyExtract;
        op.decryptProblem = 1;
        DisplayExtract(p, 11, 0, 49, 0, &op);
        EXPECT_EQ(texts(p), V{"Some files were skipped because no decryption code was provided or it was incorrect."});
    }
    {  // The extract callback with another family uses the archive texts and flag.
        RecordingPrompter p;
        archives::ZipEngineOperation op;
        op.errorFamily = 0;
        DisplayExtract(p, 11, 0, 2, 0, &op);
        op.errorFamily = archives::kZipFamilyExtract;
        DisplayExtract(p, 11, 0, 2, 0, &op);
        // Code 50 has a text of its own, but the extraction flag was taken by the report just
        // before it. Of the three reports only two show, one for each family.
        DisplayExtract(p, 11, 0, 50, 0, &op);
        EXPECT_EQ(texts(p),
                  (V{"The archive is damaged", "The archive is damaged, no more files may be extracted from it."}));
    }
    // Every code of both families.
    struct Code {
        // The numbers are text ids, and 0 means that the code has no text in that family. The same
        // code can map to different texts: 2 is 57354 for extraction and 57380 for archives.
        int32_t code;
        unsigned extract, archive;
    };
    for (auto c :
         {Code{2, 57354, 57380}, Code{3, 0, 57381},  Code{4, 57351, 57382},  Code{5, 57352, 0},  Code{8, 0, 57383},
          Code{9, 57353, 0},     Code{10, 0, 57384}, Code{11, 57350, 57385}, Code{12, 0, 57396}, Code{13, 0, 57386},
          Code{14, 0, 57387},    Code{15, 0, 57388}, Code{18, 0, 57389},     Code{19, 0, 57390}, Code{28, 57349, 0},
          Code{29, 57348, 0},    Code{46, 57347, 0}, Code{49, 0, 0},         Code{50, 57346, 0}, Code{-1, 0, 0}}) {
        // With false, code 49 has no text. The skipped-files text above came from 49 in an
        // operation whose decryptProblem was already set.
        EXPECT_EQ(ExtractErrorText(c.code, false), c.extract) << c.code;
        EXPECT_EQ(ArchiveErrorText(c.code), c.archive) << c.code;
    }
}

TEST(OvMessageCallbacks, DiskOnlyCallbackAndBoxStyles) {
    RecordingPrompter p;
    // Types 0 and 11 are silent in this callback and answer 1, although the add and extract
    // callbacks show a box for them.
    EXPECT_EQ(DisplayFizi(p, 0, 0, 0), 1);
    EXPECT_EQ(DisplayFizi(p, 11, 2, 0), 1);
    EXPECT_TRUE(p.shown.empty());
    p.answer = IDOK;
    // Here type 1 asks for a disk: -1 means the first one, and 4 gives disk 4 whether or not the
    // last argument is set.
    EXPECT_EQ(DisplayFizi(p, 1, -1, 0), IDOK);
    EXPECT_EQ(DisplayFizi(p, 1, 4, 7), IDOK);
    EXPECT_EQ(DisplayFizi(p, 10, 0, 0), IDOK);
    ASSERT_EQ(p.shown.size(), 3u);
    EXPECT_EQ(p.shown[0].text, "Please insert the first disk");
    EXPECT_EQ(p.shown[1].text, "Please insert disk 4");
    // This callback receives no operation, so there is no owner to pass and it uses the standard
    // box.
    EXPECT_TRUE(p.shown[0].standard);
    EXPECT_EQ(ButtonsOfStyle(p.shown[0].style).icon, BoxButtons::Icon::Warning);
    // Style 10 names no button set: OK and Cancel.
    BoxButtons ten = ButtonsOfStyle(p.shown[2].style);
    ASSERT_EQ(ten.count, 2);
    EXPECT_EQ(ten.ids[0], IDOK);
    EXPECT_EQ(ten.ids[1], IDCANCEL);

    struct Case {
        uint32_t style;
        std::vector<int> ids;
    };
    // The rows with an icon bit check that the icon does not disturb the button set. The order
    // matters as well, since the ids are compared as a sequence.
    for (const Case& c : {Case{MB_OK, {IDOK}}, Case{MB_OKCANCEL, {IDOK, IDCANCEL}},
                          Case{MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
                          Case{MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}},
                          Case{MB_YESNO, {IDYES, IDNO}}, Case{MB_RETRYCANCEL | MB_ICONHAND, {IDRETRY, IDCANCEL}},
                          Case{MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}}}) {
        BoxButtons b = ButtonsOfStyle(c.style);
        // Only the first count entries of ids are compared; the rest of the array has no meaning.
        EXPECT_EQ(std::vector<int>(b.ids, b.ids + b.count), c.ids) << c.style;
    }
}

}  // namespace
}  // namespace orv::ovmessage
