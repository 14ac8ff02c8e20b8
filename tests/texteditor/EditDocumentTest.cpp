/*
 * Drives an EditDocument through opening, saving, reloading, outside changes and closing, with a
 * real text buffer and real files in a scratch folder. The windows are replaced by RecordingOwner,
 * which writes each request to a log and holds a question until the test answers it. A test
 * usually changes the file or the buffer, clears the log, calls the document and then compares
 * log, buffer and disk. Watching is only recorded, so a test reports file changes itself through
 * OnWatchedFileChanged. The last tests check the pruning of remembered caret positions and the
 * caption helpers, which need no document.
 */
#include "texteditor/EditDocument.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/RegistryAccess.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

using namespace orv;
namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Records what the document asks of its windows; questions wait until the test answers them.
class RecordingOwner : public EditDocumentOwner {
public:
    // One entry per request, in the order of the calls, each beginning with a fixed word that
    // Count can look for. Tests that compare the whole log therefore also check the order and that
    // nothing else was asked.
    std::vector<std::string> log;
    // Questions stay here after they are answered, so the size is the number asked so far.
    std::vector<Question> questions;
    // The reply to the open question; empty when none is open.
    AnswerCallback pending;
    bool dragging = false;
    bool hasView = true;
    // The character index comes first and the line second, so this caret is remembered as "1:3",
    // line before character.
    TextPos caret{3, 1};
    // The path that the Save As question returns; a test sets it before the save that will ask.
    std::string saveAsPath;

    // Returns false when no question is open, which tests use to show that no further one came.
    // The callback is moved out and pending is cleared before the call, because the reply may ask
    // the next question at once and Ask expects pending to be empty.
    bool Answer(NoticeAnswer a) {
        if (!pending) return false;
        AnswerCallback cb = std::move(pending);
        pending = nullptr;
        cb(orv::Answer{a, {}});
        return true;
    }
    // Searching backwards from position 0 can match only at the start of an entry, so "watch" does
    // not count "unwatch" entries.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    void ShowMessage(NoticeKind, const std::string& text) override { log.push_back("message " + text); }
    void Ask(Question q, AnswerCallback reply) override {
        EXPECT_FALSE(pending) << "a second question while one is open";
        log.push_back("ask " + q.text);
        questions.push_back(q);
        pending = std::move(reply);
    }
    void StartWatching(const std::string& p) override { log.push_back("watch " + p); }
    void StopWatching(const std::string& p) override { log.push_back("unwatch " + p); }
    // The caret is filled in either way; the result says whether there is a view to take it from.
    bool QueryCaret(TextPos& c) override {
        c = caret;
        return hasView;
    }
    void SaveCaret() override { log.push_back("save caret"); }
    void RestoreCaret() override { log.push_back("restore caret"); }
    void RedrawViews() override { log.push_back("redraw"); }
    void ApplySourceType(const std::string& p) override { log.push_back("type " + p); }
    bool DragInProgress() override { return dragging; }
    void DrawAttention() override { log.push_back("attention"); }
    void RefreshHtmlPane() override { log.push_back("html"); }
    void AddToFileHistory(const std::string& p) override { log.push_back("history " + p); }
    void Renamed(const std::string& p) override { log.push_back("renamed " + p); }
    void WriteRememberedPosition(const std::string& p, const RememberedPosition& pos) override {
        log.push_back("remember " + p + " " + std::to_string(pos.line) + ":" + std::to_string(pos.charIndex));
    }
    std::string AskSaveAsPath(const std::string&) override {
        log.push_back("save as?");
        return saveAsPath;
    }
    void UploadToFtp(const std::string& remote, const std::string&) override { log.push_back("upload " + remote); }
    void UpdateZipItem(const std::string&, const std::string& entry, const std::string&) override {
        log.push_back("zip " + entry);
    }
    void OpenInEditor(const std::string& p) override { log.push_back("editor " + p); }
    void MailFiles(const std::vector<std::string>& paths) override {
        log.push_back("mail " + std::to_string(paths.size()));
    }
};

// Joins the lines with "\n" whatever line ends the buffer keeps. A text that ends in a line end
// has an empty last line, which gives the final "\n" back.
std::string Text(const CCrystalTextBuffer& b) {
    std::string s;
    b.CopyText(0, 0, b.QueryLineCount() - 1, b.QueryLineLength(b.QueryLineCount() - 1), s, "\n");
    return s;
}

// Inserts at the very start of the text, so typed text appears in front: "x" turns "int a;" into
// "xint a;". It counts as typing and leaves the buffer modified.
void Type(CCrystalTextBuffer& b, std::string_view text) {
    int el, ec;
    b.InsertTextAt(nullptr, 0, 0, text, el, ec, UNDO_TYPING);
}

// The order of the members matters: doc holds on to buffer and owner, so it is built after them
// and destroyed before them, and the folder goes last.
struct DocFixture : ::testing::Test {
    ScratchDir dir;
    CCrystalTextBuffer buffer;
    RecordingOwner owner;
    EditDocument doc{buffer, owner, {true, false, false}};
    std::string file = (dir / "a.c").string();
    void SetUp() override { WriteFile(file, "int a;\nint b;\n"); }
};

}  // namespace

TEST_F(DocFixture, OnlyAMissingFileOpensEmpty) {
    ASSERT_TRUE(doc.Open(file));
    EXPECT_EQ(Text(buffer), "int a;\nint b;\n");
    // The whole log is compared, so a normal open may start the watch and do nothing else.
    EXPECT_EQ(owner.log, std::vector<std::string>{"watch " + file});

    // Names that exist but cannot be read fail, message given, and the shown text stays.
    ::mkfifo((dir / "fifo").c_str(), 0600);
    fs::create_directory(dir / "folder");
    // The first name lies below a regular file, so it can never exist. The FIFO has no writer, so
    // a plain blocking open for reading would hang the test here.
    for (std::string bad : {file + "/below.c", (dir / "fifo").string(), (dir / "folder").string()}) {
        // A second document on the same buffer and owner shows that a failed open leaves the text
        // loaded by the first one alone.
        EditDocument other(buffer, owner);
        owner.log.clear();
        EXPECT_FALSE(other.Open(bad)) << bad;
        EXPECT_EQ(owner.Count("message File " + bad + " cannot be opened"), 1) << bad;
        EXPECT_EQ(Text(buffer), "int a;\nint b;\n") << bad;
        EXPECT_EQ(other.Path(), "");
    }

    // A missing file is accepted under its name and shows one empty line, in contrast to the three
    // names above.
    EditDocument fresh(buffer, owner, {true, false, false});
    owner.log.clear();
    ASSERT_TRUE(fresh.Open((dir / "new.c").string()));
    EXPECT_EQ(buffer.QueryLineCount(), 1);
    EXPECT_EQ(fresh.Path(), (dir / "new.c").string());
    EXPECT_TRUE(owner.log.empty());  // no message; a file that does not exist is not watched yet
}

TEST_F(DocFixture, UnreadableFileNeverOpensEmpty) {
    if (::geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "permission bits do not bind root";
    ::chmod(file.c_str(), 0);
    // If this opened as empty text, a later save could replace content that the user never saw.
    EXPECT_FALSE(doc.Open(file));
    EXPECT_EQ(owner.Count("message"), 1);
    EXPECT_EQ(doc.Path(), "");
}

TEST_F(DocFixture, SaveMovesTheWatchAndAFailedSaveKeepsEverything) {
    ASSERT_TRUE(doc.Open(file));
    Type(buffer, "x");
    owner.log.clear();

    // Another extension re-colours before the write, even when the write fails.
    const std::string bad = (dir / "missing" / "a.py").string();
    // The folder "missing" does not exist, so the write must fail.
    EXPECT_FALSE(doc.Save(bad));
    // Stops the test here if the log is too short, since the next lines index into it.
    ASSERT_GE(owner.log.size(), 4u);
    EXPECT_EQ(owner.log[0], "type " + bad);
    EXPECT_EQ(owner.log[1], "unwatch " + file);
    // The watch is taken off for the write and must return to the old file, because the document
    // keeps its old path when the save fails.
    EXPECT_EQ(owner.log[2], "watch " + file);
    EXPECT_EQ(owner.log[3].rfind("message File " + bad + " cannot be saved.", 0), 0u);
    EXPECT_EQ(doc.Path(), file);
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(owner.Count("history"), 0);
    EXPECT_EQ(owner.Count("renamed"), 0);

    // Saved under another name, the document is known by it (its windows follow).
    owner.log.clear();
    // The extension differs from the old one only in case. The exact log below has no "type"
    // entry, so this change does not colour the text again, unlike the one to ".py".
    const std::string upper = (dir / "b.C").string();
    ASSERT_TRUE(doc.Save(upper));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"unwatch " + file, "watch " + upper, "renamed " + upper,
                                                   "history " + upper, "html"}));
    EXPECT_EQ(doc.Path(), upper);
    EXPECT_FALSE(buffer.IsModified());
    // Only the "x" typed before the failed save is there: the failure neither lost the edit nor
    // applied it twice.
    EXPECT_EQ(ReadFile(upper), "xint a;\nint b;\n");

    // Saved again under that name: no new name.
    owner.log.clear();
    Type(buffer, "y");
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(owner.Count("renamed"), 0);

    // A new document's first save names it.
    CCrystalTextBuffer fresh;
    RecordingOwner freshOwner;
    EditDocument unnamed{fresh, freshOwner, {true, false, false}};
    fresh.StartEmpty(LINE_END_CRLF);
    Type(fresh, "new");
    freshOwner.saveAsPath = (dir / "named.txt").string();
    // The document has no path yet, so the command asks for one and the owner answers with
    // saveAsPath.
    ASSERT_TRUE(unnamed.SaveCommand());
    EXPECT_EQ(freshOwner.Count("renamed " + freshOwner.saveAsPath), 1);
    EXPECT_EQ(unnamed.Path(), freshOwner.saveAsPath);
    EXPECT_EQ(ReadFile(freshOwner.saveAsPath), "new");
}

TEST_F(DocFixture, ReloadAsksWhenModifiedAndFollowsTheAnswer) {
    ASSERT_TRUE(doc.Open(file));
    Type(buffer, "mine ");
    WriteFile(file, "theirs\n");
    struct Row {
        NoticeAnswer answer;
        bool saveFails;
        std::string text;  // after the answer
        bool reloaded;
    };
    // The order of the rows matters. Cancel and the failed save both keep the unsaved text that
    // the next row starts from; No throws it away and so comes last.
    const Row rows[] = {
        {NoticeAnswer::Cancel, false, "mine int a;\nint b;\n", false},
        {NoticeAnswer::Yes, true, "mine int a;\nint b;\n", false},  // the save fails: no reload
        {NoticeAnswer::No, false, "theirs\n", true},
    };
    for (const Row& row : rows) {
        // Without write permission on the folder the save cannot put its new file in place,
        // although the old file itself is still writable.
        if (row.saveFails) ::chmod(dir.Path().c_str(), 0500);
        if (row.saveFails && ::geteuid() == 0) continue;  // root writes anyway
        owner.log.clear();
        // An optional tells a callback that never ran from one that reported false; the comparison
        // below fails in the first case.
        std::optional<bool> result;
        doc.Reload([&](bool r) { result = r; });
        ASSERT_TRUE(owner.Answer(row.answer));
        ::chmod(dir.Path().c_str(), 0700);
        EXPECT_EQ(result, row.reloaded);
        EXPECT_EQ(Text(buffer), row.text);
        EXPECT_EQ(buffer.IsModified(), !row.reloaded);
        // The watch is renewed and the page refreshed whatever the answer.
        EXPECT_EQ(owner.log.back(), "html");
        // Exactly one renewal is expected, so a cancelled or failed reload must not leave the file
        // unwatched.
        EXPECT_EQ(owner.Count("watch " + file), 1);
    }

    // Yes saves, then reads the saved text back.
    Type(buffer, "again ");
    // The callback may be left out. The buffer holds "theirs" from the last row, so the saved text
    // is "again theirs".
    doc.Reload();
    ASSERT_TRUE(owner.Answer(NoticeAnswer::Yes));
    EXPECT_EQ(ReadFile(file), "again theirs\n");
    EXPECT_EQ(Text(buffer), "again theirs\n");
    EXPECT_FALSE(buffer.IsModified());

    fs::remove(file);
    owner.log.clear();
    doc.Reload();
    // With the file gone there is just the message: no question, and no change to the watch.
    EXPECT_EQ(owner.log, std::vector<std::string>{"message File does not exist."});
}

// A long text is reloaded in turn with texts of other lengths: the lines shown are the file's
// each time while the old lines are freed aside (under ASan a line freed too early shows).
TEST_F(DocFixture, ALongTextReloadsWholeAgainAndAgain) {
    // Each line is the mark and its number, so a line left over from an earlier round would show
    // by its letter.
    const auto text = [](int lines, char mark) {
        std::string t;
        for (int i = 0; i < lines; ++i) t += std::string(1, mark) + std::to_string(i) + "\n";
        return t;
    };
    // The rounds go from long to shorter, to very short and back to long, so the buffer both
    // shrinks and grows between reloads.
    const struct {
        int lines;
        char mark;
    } rounds[] = {{150000, 'a'}, {120000, 'b'}, {3, 'c'}, {150000, 'd'}};
    ASSERT_TRUE(doc.Open(file));
    for (const auto& r : rounds) {
        WriteFile(file, text(r.lines, r.mark));
        bool reloaded = false;
        doc.Reload([&](bool ok) { reloaded = ok; });
        // The text is unmodified, so no question is asked and the callback has already run when
        // Reload returns.
        ASSERT_TRUE(reloaded) << r.mark;
        // The line end after the last line opens one more, empty line: 3 lines written give 4 in
        // the buffer.
        ASSERT_EQ(buffer.QueryLineCount(), r.lines + 1) << r.mark;
        EXPECT_EQ(buffer.QueryLine(r.lines - 1), std::string(1, r.mark) + std::to_string(r.lines - 1));
        EXPECT_FALSE(buffer.IsModified());
    }
    EXPECT_EQ(Text(buffer), text(150000, 'd'));
}

TEST_F(DocFixture, AFailedReloadKeepsTheText) {
    ASSERT_TRUE(doc.Open(file));
    Type(buffer, "unsaved ");
    fs::remove(file);
    fs::create_directory(file);  // exists, cannot be read as text
    // The text is modified, so the report leads to a question. Yes then tries to read a path that
    // is now a folder.
    doc.OnWatchedFileChanged(kFileNewer);
    ASSERT_TRUE(owner.Answer(NoticeAnswer::Yes));
    EXPECT_EQ(Text(buffer), "unsaved int a;\nint b;\n");
    EXPECT_TRUE(buffer.IsModified());
    // The undo steps must survive as well, so the old text may be given up only once the new one
    // has been read.
    EXPECT_TRUE(buffer.HasUndo());
    EXPECT_EQ(owner.Count("message File " + file + " cannot be read again"), 1);
}

// A text that begins as UTF-16 but is not whole UTF-16 opens read-only, and the user is told why,
// on opening and on each reload; whole UTF-16 text opens without a word.
TEST_F(DocFixture, AUtf16TextOpenedReadOnlySaysWhy) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;  // the reason in the message, or nullptr for none
    };
    // The explicit lengths keep the zero bytes, at which a plain string would end. The literals
    // are split because a hex escape would swallow a following "a" as another digit. In the last
    // case D83D is the first half of a pair, but 0061, the letter "a", follows where the second
    // half must stand.
    const Case cases[] = {
        {"whole",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         nullptr},
        {"odd length",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         "odd number of bytes"},
        {"half of a surrogate pair",
         std::string("\xFE\xFF\xD8\x3D\x00"
                     "a",
                     6),
         "half of a character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, c.bytes);
        owner.log.clear();
        EditDocument opened(buffer, owner, {true, false, false});
        ASSERT_TRUE(opened.Open(file));
        EXPECT_EQ(buffer.IsWriteProtected(), c.said != nullptr);
        // For whole text the prefix is just "message", so any message at all would be counted and
        // fail the case.
        const std::string said = c.said ? std::string("message ") + file + " begins as UTF-16 text, but" : "message";
        EXPECT_EQ(owner.Count(said), c.said ? 1 : 0);
        if (c.said) EXPECT_NE(owner.log.back().find(c.said), std::string::npos) << owner.log.back();
        // Two more zero bytes are one whole UTF-16 unit. The file changes, yet 5 bytes become 7
        // and stay odd, and the broken pair stays broken, so the reload must reach the same
        // verdict.
        WriteFile(file, c.bytes + std::string(2, '\0'));
        owner.log.clear();
        bool reloaded = false;
        opened.Reload([&](bool ok) { reloaded = ok; });
        EXPECT_TRUE(reloaded);
        EXPECT_EQ(owner.Count(said), c.said ? 1 : 0);
        // Closes this document before the next case writes other bytes to the same file.
        opened.Close();
    }
}

TEST_F(DocFixture, ChangeReactionFollowsNotifyAndAutoReload) {
    ASSERT_TRUE(doc.Open(file));
    WriteFile(file, "changed\n");

    // Auto Reload takes a change silently while the text is unmodified.
    doc.Options().autoReload = true;
    owner.log.clear();
    // One report may carry several flags; together they cause a single reload.
    doc.OnWatchedFileChanged(kFileSizeChanged | kFileNewer);
    EXPECT_EQ(Text(buffer), "changed\n");
    EXPECT_EQ(owner.Count("ask"), 0);
    EXPECT_EQ(owner.Count("restore caret"), 1);

    // ... but asks when there are unsaved edits.
    Type(buffer, "edit ");
    WriteFile(file, "changed twice\n");
    // Auto Reload is still on here; only the unsaved edit makes the document ask.
    doc.OnWatchedFileChanged(kFileNewer);
    ASSERT_EQ(owner.questions.size(), 1u);
    EXPECT_NE(owner.questions[0].text.find(file + "\n\nThis file has been modified outside"), std::string::npos);
    // One question at a time: further reports wait, and a Yes answers them too.
    doc.OnWatchedFileChanged(kFileSizeChanged);
    doc.OnWatchedFileChanged(kFileNewer);
    ASSERT_TRUE(owner.Answer(NoticeAnswer::Yes));
    // The two reports that came meanwhile raise no question of their own, since the reload after
    // Yes has already read the newest text.
    EXPECT_EQ(owner.questions.size(), 1u);
    EXPECT_EQ(Text(buffer), "changed twice\n");
    EXPECT_FALSE(buffer.IsModified());

    // A deletion is silent with Auto Reload, reported without it.
    owner.log.clear();
    // The file is still on disk, so the flag in the report alone decides how the document reacts.
    doc.OnWatchedFileChanged(kFileGone);
    EXPECT_EQ(owner.Count("message"), 0);
    doc.Options().autoReload = false;
    doc.OnWatchedFileChanged(kFileGone);
    EXPECT_EQ(owner.Count("message " + file + "\n\nThis file has been deleted or renamed."), 1);

    // No keeps the text; a change that came during the question is asked about after it.
    Type(buffer, "keep ");
    doc.OnWatchedFileChanged(kFileNewer);
    doc.OnWatchedFileChanged(kFileNewer);
    ASSERT_TRUE(owner.Answer(NoticeAnswer::No));
    EXPECT_EQ(Text(buffer), "keep changed twice\n");
    // The first No covered only the first report, so the second one now asks. The line after it
    // shows that the questions end there.
    EXPECT_TRUE(owner.Answer(NoticeAnswer::No));
    EXPECT_FALSE(owner.Answer(NoticeAnswer::No));

    // Without "Notify Change" nothing happens.
    doc.Options().notifyChange = false;
    owner.log.clear();
    doc.OnWatchedFileChanged(kFileNewer | kFileGone);
    EXPECT_TRUE(owner.log.empty());
}

TEST_F(DocFixture, AReloadWaitsForADragToEnd) {
    doc.Options().autoReload = true;
    ASSERT_TRUE(doc.Open(file));
    WriteFile(file, "new\n");
    owner.dragging = true;
    // The owner says a drag is going on, so the reload is put off and the old text stays.
    doc.OnWatchedFileChanged(kFileNewer);
    EXPECT_EQ(Text(buffer), "int a;\nint b;\n");
    owner.dragging = false;
    // The document learns of the end through this call. The owner's flag is cleared first, so that
    // the document does not find a drag still in progress.
    doc.DragEnded();
    EXPECT_EQ(Text(buffer), "new\n");
}

TEST_F(DocFixture, CommandsThatSaveFirstStopWhenTheSaveFails) {
    ASSERT_TRUE(doc.Open(file));
    // A file opened from disk can be neither published nor put back into an archive; the open mode
    // and the paths set below decide which command is offered.
    EXPECT_FALSE(doc.CanPublish());
    EXPECT_FALSE(doc.CanUpdateZip());
    doc.openMode = kDocOpenFromFtp;
    doc.secondPath = "FTP Neighborhood\\site\\dir\\a.c";
    EXPECT_TRUE(doc.CanPublish());
    EXPECT_FALSE(doc.CanUpdateZip());
    doc.Publish();
    EXPECT_EQ(owner.Count("upload"), 1);

    doc.openMode = kDocOpenFromZip;
    doc.archivePath = (dir / "x.zip").string();
    doc.secondPath = "src/a.c";
    EXPECT_TRUE(doc.CanUpdateZip());

    // A file read-only on disk goes through Save As; cancelling it stops the command, and so
    // does a Save As into a folder that does not exist.
    ::chmod(file.c_str(), 0400);
    // Asks whether the file can really be written rather than who runs the test: root can write it
    // despite the mode, and then no Save As would come.
    if (::access(file.c_str(), W_OK) != 0) {
        owner.log.clear();
        doc.UpdateZip();
        doc.OpenInTextavo();
        // One question from each command. Nothing has been typed, so both commands go through the
        // save even when the text is unmodified.
        EXPECT_EQ(owner.Count("save as?"), 2);
        EXPECT_EQ(owner.Count("zip"), 0);
        EXPECT_EQ(owner.Count("editor"), 0);
    }
    ::chmod(file.c_str(), 0600);
    fs::remove(file);
    fs::create_directory(file);  // the save cannot rename over a folder
    owner.log.clear();
    doc.UpdateZip();
    doc.OpenInTextavo();
    // One message per command, and neither the archive nor the editor is reached with a file that
    // was not saved.
    EXPECT_EQ(owner.Count("message File " + file + " cannot be saved."), 2);
    EXPECT_EQ(owner.Count("zip"), 0);
    EXPECT_EQ(owner.Count("editor"), 0);

    // With the folder out of the way the save can create the file again, so the same two commands
    // now run to their end. The log is not cleared, but the counts above show that it held no such
    // entries.
    fs::remove(file);
    doc.UpdateZip();
    doc.OpenInTextavo();
    EXPECT_EQ(owner.Count("zip src/a.c"), 1);
    EXPECT_EQ(owner.Count("editor " + file), 1);

    doc.SendViaEmail();
    EXPECT_EQ(owner.Count("mail 1"), 1);
}

TEST_F(DocFixture, CloseRemembersTheCaretOnce) {
    doc.Options().rememberPos = true;
    ASSERT_TRUE(doc.Open(file));
    owner.log.clear();
    doc.Close();
    doc.Close();
    // The second Close adds nothing, so the position is written once and the watch is ended once.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"unwatch " + file, "remember " + file + " 1:3"}));
    // A report that was already posted finds the document closed.
    doc.OnWatchedFileChanged(kFileNewer);
    // Still the two entries from closing: the late report neither asks nor reads the file.
    EXPECT_EQ(owner.log.size(), 2u);
}

TEST(RememberedPositions, MoreThanTheCapDropTheOldest) {
    plat::Profile profile;
    RegistryRoot root(profile);
    const std::string key = "Software\\Kestrane\\Orvella\\9\\syntax preview";
    // A fixed time is passed in, so the result does not depend on the clock of the machine.
    const uint32_t now = 1'800'000'000;
    auto fill = [&](int count) {
        // Times out of order, so the oldest are not simply the first written.
        for (int i = 0; i < count; ++i)
            SaveRememberedPosition(root.Key(), key, "/f/" + std::to_string(i),
                                   {now - uint32_t((i * 37) % count) * 60, i, i});
    };
    auto kept = [&] {
        std::vector<std::string> names;
        RememberedPosition pos;
        // Looks past the highest number that fill writes, so the result holds whatever is left of
        // its entries.
        for (int i = 0; i < 200; ++i)
            if (LoadRememberedPosition(root.Key(), key, "/f/" + std::to_string(i), pos))
                names.push_back(std::to_string(i));
        return names;
    };
    fill(100);
    EXPECT_EQ(PruneRememberedPositions(root.Key(), key, now), 0) << "100 are within the cap";
    EXPECT_EQ(kept().size(), 100u);

    // Empties the section, so the second fill is not mixed with times from the first.
    profile.DeleteSection(key + "\\Remembered");
    fill(101);
    // A value of another kind and one stamped far in the future never take part.
    SaveRegistryString(root.Key(), (key + "\\Remembered").c_str(), "/text", "x");
    SaveRememberedPosition(root.Key(), key, "/future", {now + 5000, 0, 0});
    // One entry over the cap removes ten at once, which leaves 91 and room before the next
    // pruning.
    EXPECT_EQ(PruneRememberedPositions(root.Key(), key, now), 10);
    RememberedPosition pos;
    EXPECT_TRUE(LoadRememberedPosition(root.Key(), key, "/future", pos));
    std::string text;
    EXPECT_TRUE(LoadRegistryCString(root.Key(), (key + "\\Remembered").c_str(), "/text", text));
    // The ten oldest are the ones whose (i * 37) % 101 is largest: 91..100.
    for (int i = 0; i < 101; ++i) {
        // Entry 30 gives 1110 % 101 = 100 and is the oldest, so it must be gone; entry 3 gives 111
        // % 101 = 10 and stays.
        const bool oldest = (i * 37) % 101 >= 91;
        EXPECT_EQ(LoadRememberedPosition(root.Key(), key, "/f/" + std::to_string(i), pos), !oldest) << i;
    }
    // A missing key prunes nothing.
    EXPECT_EQ(PruneRememberedPositions(root.Key(), "Software\\none", now), 0);
}

// The main caption carries its marker in front and a child caption behind. Setting a marker that
// is there, or clearing one that is not, changes nothing, so callers need not know the present
// state.
TEST(EditDocumentTitles, MarkersAndAbbreviation) {
    EXPECT_EQ(MainCaptionWithMarker("Orvix", true), "* Orvix");
    EXPECT_EQ(MainCaptionWithMarker("* Orvix", true), "* Orvix");
    EXPECT_EQ(MainCaptionWithMarker("* Orvix", false), "Orvix");
    EXPECT_EQ(MainCaptionWithMarker("Orvix", false), "Orvix");
    EXPECT_EQ(ChildCaptionWithMarker("a.c", true), "a.c *");
    EXPECT_EQ(ChildCaptionWithMarker("a.c *", true), "a.c *");
    EXPECT_EQ(ChildCaptionWithMarker("a.c *", false), "a.c");

    const std::string longPath = "/home/user/projects/orvella/some/deeper/folder/with/source/mainfile.cc";
    ASSERT_EQ(longPath.size(), 70u);
    const std::string t = AbbreviatePathTitle(longPath);
    EXPECT_LE(t.size(), 60u);
    // Replacing "user/projects", 13 characters, by "..." takes 70 down to exactly 60. Dropping
    // whole folders from the middle keeps the first folder and the file name readable.
    EXPECT_EQ(t, "/home/.../orvella/some/deeper/folder/with/source/mainfile.cc");
    EXPECT_EQ(AbbreviatePathTitle("/short/a.c"), "/short/a.c");
    const std::string hugeName = "/d/" + std::string(70, 'n') + ".c";
    // The name alone has 72 characters, more than the 60 aimed at. The folder is dropped, but the
    // name is kept whole, so a title can be longer than 60.
    EXPECT_EQ(AbbreviatePathTitle(hugeName), std::string(70, 'n') + ".c");
}
