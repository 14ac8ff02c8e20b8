// The opening-filters database: built-in entries, the filter files and their upgrades, the
// merged pattern table, and readers on other threads while it is rebuilt.
#include "imaging/formats/OpeningFilters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "common/ByteWriter.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

size_t RecordCount(const OpeningFilterGroups& groups) {
    size_t n = 0;
    for (const auto& g : groups) n += g.size();
    return n;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A database over a scratch user folder and a scratch program folder.
struct Folders {
    ScratchDir user;
    ScratchDir program;
    OpeningFilterDatabase::Folders Get() const { return {user.Path(), program.Path()}; }
};

// A small list, made field by field the way an older version wrote it.
std::string SmallList(uint16_t headerWord = 4) {
    ByteWriter w;
    w.U16LE(headerWord);
    const uint16_t counts[kFilterGroupCount] = {1, 1, 0, 1, 0, 1};
    const char* names[kFilterGroupCount] = {"Prog", "Word", "", "Pictures", "", "Text"};
    const char* patterns[kFilterGroupCount] = {"*.exe", "*.doc", "", "*.jpg;*.gif", "", "*.txt"};
    const uint16_t codes[kFilterGroupCount] = {5, 302, 0, 203, 0, 550};
    for (int g = 0; g < kFilterGroupCount; ++g) {
        w.U16LE(counts[g]);
        if (counts[g] == 0) continue;
        w.FixedString(names[g], 60);
        w.FixedString(patterns[g], 260);
        w.U16LE(codes[g]);
    }
    return Bytes(w.Take());
}

TEST(OpeningFilters, BuiltInEntries) {
    Folders f;
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::Defaults);
    const auto& groups = db.Groups();
    EXPECT_EQ(RecordCount(groups), 84u);
    const size_t sizes[] = {15, 7, 10, 20, 10, 22};
    for (int g = 0; g < kFilterGroupCount; ++g) EXPECT_EQ(groups[g].size(), sizes[g]) << g;

    EXPECT_EQ(groups[kGeneralGroup][0], (OpeningFilterRecord{"Icon", "*.ico", 1}));
    EXPECT_EQ(groups[kGeneralGroup][13], (OpeningFilterRecord{"Outlook Express", "*.eml", 550}));
    EXPECT_EQ(groups[kDocumentGroup][2].code, 501);  // WordPerfect: a hosted control
    EXPECT_EQ(groups[kDocumentGroup][5], (OpeningFilterRecord{"Rich Text Format", "*.rtf", 306}));
    EXPECT_EQ(groups[kDrawingGroup][9].name, "Adobe Postscript and Encapsulated PostScript ");
    EXPECT_EQ(groups[kImageGroup][10].name, "DCX ");
    EXPECT_EQ(groups[kImageGroup][17].code, 501);  // AOL ART
    EXPECT_EQ(groups[kImageGroup][19].code, 219);
    EXPECT_EQ(groups[kImageGroup][19].patterns.substr(0, 10), "*.arw;*.ba");
    EXPECT_EQ(groups[kMultimediaGroup][3].code, 500);
    EXPECT_EQ(groups[kLanguageGroup][21],
              (OpeningFilterRecord{"TEX", "*.tex;*.sty;*.cls;*.clo;*.ltx;*.fd;*.dtx", 571}));
    for (const auto& g : groups)
        for (const auto& r : g) EXPECT_NE(r.name, "MS Office 2007");

    // Defaults are not written until something changes.
    EXPECT_FALSE(fs::exists(db.GetFilterFilePath()));
}

struct NameCase {
    const char* name;
    uint16_t code;
};

TEST(OpeningFilters, RealNamesGetTheirCodes) {
    Folders f;
    OpeningFilterDatabase db(f.Get(), /*publishForMatching=*/true);
    db.LoadOpeningFilters();
    const NameCase cases[] = {
        {"photo.jpg", 203},
        {"PHOTO.JPG", 203},
        {"photo.JpEg", 203},
        {"x.TiFf", 208},
        {"x.tif", 208},
        {"holiday.2024.final.png", 209},
        {"archive.tar.gz", 6},
        {"backup.tar", 6},
        {"/home/u/src/main.cpp", 554},
        {"widget.cxx", 554},  // "*cxx" has no dot
        {"song.aif", 501},    // "*aif"
        {"song.aiff", 501},
        {"song.aifc", 501},
        {"page.HTML", 557},
        {"index.asp", 551},
        {"notes.txt", 550},
        {".hidden.txt", 550},
        {".bashrc", 0},
        {".txt", 0},  // a hidden name, not an extension
        {"Makefile", 0},
        {"/home/u/my.dir/readme", 0},
        {"/home/u/.config/app", 0},
        {"trailing.", 0},
        {"report.docx", 0},  // no "MS Office 2007" entry in the built-in list
        {"a.jp2", 211},
        {"a.j2k", 211},
        {"raw.NEF", 219},
        {"clip.mp3", 500},
        {"film.mp4", 500},  // the media player, as MPEG files and AVI videos
        {"film.webm", 500},
        {"film.OGG", 500},
        {"film.ogv", 500},
        {"sheet.xls", 501},
        {"mail.eml", 550},
        {"setup.exe", 5},
        {"font.ttf", 7},
        {"movie.wmv", 100},
        {"drawing.svg", 501},
        {"doc.ps", 29},
        {"doc.ps2", 29},
        {"manual.pdf", 29},  // the preview's page renderer: the web engine here shows no PDF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTypeOf(c.name, *db.MergedTable()), c.code) << c.name;
        EXPECT_EQ(FileTypeOf(c.name), c.code) << c.name << " (published table)";
    }
}

// FileTypeOf skips most entries by a quick test; it must give what the full first-match walk
// gives, for the built-in table and for names near its patterns.
TEST(OpeningFilters, QuickSkipAgreesWithTheFullMatch) {
    OpeningPatternTable table = BuildOpeningPatternTable(BuiltInOpeningFilters());
    // Wildcards right after the dot, patterns without one, and a catch-all.
    for (const char* p : {"*.?PG", "*.*X", "*.J*", "TAR", "*IF", "*.*"}) table.entries.push_back({p, 999});
    std::vector<std::string> names = {"a",   "a.",   ".",     "..",    "a..",   "a.*",   "a.?",   "x.*.jpg",
                                      "b.j", "c.jp", "n.QPG", "n.QQX", "n.JQQ", "n.TAR", "n.QIF", "n.QQQ"};
    for (const auto& e : table.entries) {
        std::string ext = e.pattern.substr(e.pattern.find('.') == std::string::npos ? 1 : e.pattern.find('.') + 1);
        names.push_back("n." + ext);
        names.push_back("n." + ext + "x");
        names.push_back("n." + ext.substr(0, ext.size() - 1));
        names.push_back("n.x" + ext);
    }
    std::mt19937 rng(7);
    const std::string alphabet = "ABCDEFGIJLMNOPRSTXYZ0123459*?-_";
    for (int i = 0; i < 20000; ++i) {
        std::string name = "f.";
        for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n) name += alphabet[rng() % alphabet.size()];
        names.push_back(name);
    }
    for (const auto& name : names) {
        const std::string subject = FileTypeSubject(name);
        uint16_t expected = 0;
        if (!subject.empty()) {
            for (const auto& e : table.entries) {
                if (MatchFilterPattern(e.pattern, subject)) {
                    expected = e.code;
                    break;
                }
            }
        }
        ASSERT_EQ(FileTypeOf(name, table), expected) << name;
    }
}

TEST(OpeningFilters, SavedFileLayoutIsExact) {
    Folders f;
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    // A name of 58 ASCII bytes and a two-byte character: cut before the character.
    ASSERT_TRUE(db.AddRecord(kLanguageGroup, {std::string(58, 'n') + "\xC3\xA9", "*.abc;*.ABD", 563}));
    ASSERT_EQ(db.SaveOpeningFilters(), 0);

    const std::string file = ReadFile(db.GetFilterFilePath());
    ASSERT_EQ(file.size(), 2u + 6 * 2 + 322 * 85);
    EXPECT_EQ(file.substr(0, 2), std::string("\x04\x00", 2));
    EXPECT_EQ(file.substr(2, 2), std::string("\x0F\x00", 2));  // 15 General records
    const std::string icon = file.substr(4, 322);
    EXPECT_EQ(icon, std::string("Icon") + std::string(56, '\0') + "*.ico" + std::string(255, '\0') +
                        std::string("\x01\x00", 2));
    // Document group count follows the 15 General records.
    EXPECT_EQ(file.substr(4 + 15 * 322, 2), std::string("\x07\x00", 2));
    // The last record: the added one.
    const std::string last = file.substr(file.size() - 322);
    EXPECT_EQ(last.substr(0, 60), std::string(58, 'n') + std::string(2, '\0'));
    EXPECT_EQ(last.substr(60, 12), std::string("*.abc;*.ABD") + '\0');
    EXPECT_EQ(last.substr(320), std::string("\x33\x02", 2));  // 563

    // Read back: the same groups, from the current file.
    OpeningFilterDatabase again(f.Get());
    again.LoadOpeningFilters();
    EXPECT_EQ(again.LoadedFrom(), OpeningFilterDatabase::Source::CurrentFile);
    EXPECT_EQ(again.Groups(), db.Groups());
    EXPECT_EQ(FileTypeOf("x.abd", *again.MergedTable()), 563);
    // Serialising what was read gives the same bytes.
    EXPECT_EQ(Bytes(SerializeOpeningFilters(again.Groups())), file);
}

TEST(OpeningFilters, OldListGainsOffice2007OnceAndMovesToTheCurrentFile) {
    Folders f;
    WriteFile(f.user / "filter.pbn", SmallList(0xBEEF));  // the header word is never looked at
    {
        OpeningFilterDatabase db(f.Get());
        db.LoadOpeningFilters();
        EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::OldFile);
        const auto& doc = db.Group(kDocumentGroup);
        ASSERT_EQ(doc.size(), 2u);
        EXPECT_EQ(doc[0], (OpeningFilterRecord{"Word", "*.doc", 302}));
        EXPECT_EQ(doc[1].name, "MS Office 2007");
        EXPECT_EQ(doc[1].code, 6);
        EXPECT_EQ(db.Group(kImageGroup).size(), 1u);  // no camera-raw entry for this list
        EXPECT_EQ(FileTypeOf("report.DOCX", *db.MergedTable()), 6);
        EXPECT_EQ(FileTypeOf("a.gif", *db.MergedTable()), 203);
        EXPECT_EQ(FileTypeOf("a.png", *db.MergedTable()), 0);
    }
    ASSERT_TRUE(fs::exists(f.user / "filter115.pbn"));
    EXPECT_EQ(ReadFile(f.user / "filter.pbn"), SmallList(0xBEEF));  // the old list is only read

    OpeningFilterDatabase second(f.Get());
    second.LoadOpeningFilters();
    EXPECT_EQ(second.LoadedFrom(), OpeningFilterDatabase::Source::CurrentFile);
    EXPECT_EQ(second.Group(kDocumentGroup).size(), 2u);
}

// A list saved before the media player learned MP4, WebM and Ogg gains their patterns; the
// user's own entries stay, and a pattern the user placed anywhere (even in an entry of code 0)
// keeps the user's choice.
TEST(OpeningFilters, SavedListGainsLearnedPatternsAndKeepsItsOwn) {
    constexpr const char* kOldMpeg = "*.mpg;*.mpeg;*.mpe;*.mp2;*.mp3";
    constexpr const char* kLearned = "*.mp4;*.m4v;*.webm;*.ogg;*.ogv";
    struct Row {
        const char* why;
        std::function<void(OpeningFilterGroups&)> edit;  // turns the built-in list into the saved one
        const char* mpegPatterns;                        // the MPEG entry's patterns after loading
        std::vector<std::pair<const char*, uint16_t>> types;
        const char* extraEntry;  // the patterns of an entry appended to the Multimedia group
    };
    auto mpeg = [](OpeningFilterGroups& g) -> OpeningFilterRecord& { return g[kMultimediaGroup][3]; };
    const Row rows[] = {
        {"a list saved before",
         [&](OpeningFilterGroups& g) { mpeg(g).patterns = kOldMpeg; },
         "*.mpg;*.mpeg;*.mpe;*.mp2;*.mp3;*.mp4;*.m4v;*.webm;*.ogg;*.ogv",
         {{"clip.MP4", 500}, {"a.webm", 500}, {"a.ogv", 500}, {"a.mp3", 500}},
         nullptr},
        {"MP4 kept in the hex viewer by the user",
         [&](OpeningFilterGroups& g) {
             mpeg(g).patterns = kOldMpeg;
             g[kGeneralGroup].push_back({"Raw clips", "*.MP4", 502});
         },
         "*.mpg;*.mpeg;*.mpe;*.mp2;*.mp3;*.m4v;*.webm;*.ogg;*.ogv",
         {{"clip.mp4", 502}, {"a.ogg", 500}},
         nullptr},
        {"WebM switched off with an entry of code 0",
         [&](OpeningFilterGroups& g) {
             mpeg(g).patterns = kOldMpeg;
             g[kMultimediaGroup].push_back({"Off", "*.webm", 0});
         },
         "*.mpg;*.mpeg;*.mpe;*.mp2;*.mp3;*.mp4;*.m4v;*.ogg;*.ogv",
         {{"a.webm", 0}, {"a.mp4", 500}},
         nullptr},
        {"a trailing separator",
         [&](OpeningFilterGroups& g) { mpeg(g).patterns = "*.mpg;"; },
         "*.mpg;*.mp4;*.m4v;*.webm;*.ogg;*.ogv",
         {{"a.mpg", 500}, {"a.m4v", 500}},
         nullptr},
        {"the entry renamed",
         [&](OpeningFilterGroups& g) {
             mpeg(g) = {"Movies", kOldMpeg, 500};
         },
         nullptr,
         {{"a.mpg", 500}, {"a.m4v", 500}},
         kLearned},
        {"the entry removed",
         [&](OpeningFilterGroups& g) { g[kMultimediaGroup].erase(g[kMultimediaGroup].begin() + 3); },
         nullptr,
         {{"a.mp4", 500}, {"a.mp3", 0}},
         kLearned},
        {"the entry's pattern field full",
         [&](OpeningFilterGroups& g) { mpeg(g).patterns = "*.mpg;" + std::string(250, 'x'); },
         nullptr,
         {{"a.ogg", 500}},
         kLearned},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Folders f;
        OpeningFilterGroups saved = BuiltInOpeningFilters();
        r.edit(saved);
        saved[kLanguageGroup].push_back({"My notes", "*.note", 555});
        WriteFile(f.user / "filter115.pbn", Bytes(SerializeOpeningFilters(saved)));

        OpeningFilterDatabase db(f.Get());
        db.LoadOpeningFilters();
        ASSERT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::CurrentFile);
        OpeningFilterGroups want = saved;
        if (r.mpegPatterns) mpeg(want).patterns = r.mpegPatterns;
        if (r.extraEntry) want[kMultimediaGroup].push_back({"MPEG and MP3", r.extraEntry, 500});
        EXPECT_EQ(db.Groups(), want);
        for (const auto& [name, code] : r.types) EXPECT_EQ(FileTypeOf(name, *db.MergedTable()), code) << name;
        EXPECT_EQ(FileTypeOf("x.note", *db.MergedTable()), 555);

        // Saved once: the next start reads the list as it was left and changes nothing.
        const std::string file = ReadFile(f.user / "filter115.pbn");
        EXPECT_EQ(file, Bytes(SerializeOpeningFilters(want)));
        OpeningFilterDatabase again(f.Get());
        again.LoadOpeningFilters();
        EXPECT_EQ(again.Groups(), want);
        EXPECT_EQ(ReadFile(f.user / "filter115.pbn"), file);
    }

    // A list that has them all is not written again.
    Folders f;
    const std::string current = Bytes(SerializeOpeningFilters(BuiltInOpeningFilters()));
    WriteFile(f.user / "filter115.pbn", current);
    const fs::file_time_type before = fs::last_write_time(f.user / "filter115.pbn");
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    EXPECT_EQ(db.Groups(), BuiltInOpeningFilters());
    EXPECT_EQ(fs::last_write_time(f.user / "filter115.pbn"), before);
}

// A learned pattern the user removed from the list stays removed at every later start, whatever
// list the learned patterns first came with; a list that is not the user's own (the user's file
// removed, the program's copy read again) gains them again.
TEST(OpeningFilters, ALearnedPatternTheUserRemovedStaysRemoved) {
    // Takes "*.ogg" out of whichever entry of the Multimedia group holds it, and saves.
    auto removeOgg = [](OpeningFilterDatabase& db) {
        OpeningFilterGroup group = db.Group(kMultimediaGroup);
        bool removed = false;
        for (OpeningFilterRecord& r : group) {
            std::string kept;
            for (size_t start = 0; start <= r.patterns.size();) {
                size_t end = r.patterns.find(';', start);
                if (end == std::string::npos) end = r.patterns.size();
                const std::string p = r.patterns.substr(start, end - start);
                if (p == "*.ogg")
                    removed = true;
                else if (!p.empty())
                    kept += (kept.empty() ? "" : ";") + p;
                start = end + 1;
            }
            r.patterns = kept;
        }
        EXPECT_TRUE(removed);
        EXPECT_TRUE(db.ReplaceGroup(kMultimediaGroup, group));
        EXPECT_EQ(db.SaveOpeningFilters(), 0);
    };
    struct Row {
        const char* why;
        std::function<void(Folders&)> before;
    } rows[] = {
        {"a first start on the built-in list", [](Folders&) {}},
        {"a list saved before the patterns were learned",
         [](Folders& f) {
             OpeningFilterGroups saved = BuiltInOpeningFilters();
             saved[kMultimediaGroup][3].patterns = "*.mpg;*.mpeg;*.mpe;*.mp2;*.mp3";
             WriteFile(f.user / "filter115.pbn", Bytes(SerializeOpeningFilters(saved)));
         }},
        {"a list that has them, kept before they were recorded",
         [](Folders& f) {
             WriteFile(f.user / "filter115.pbn", Bytes(SerializeOpeningFilters(BuiltInOpeningFilters())));
         }},
        {"the program's copy", [](Folders& f) { WriteFile(f.program / "ov9.fbn", SmallList()); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Folders f;
        r.before(f);
        {
            OpeningFilterDatabase db(f.Get());
            db.LoadOpeningFilters();
            EXPECT_EQ(FileTypeOf("a.ogg", *db.MergedTable()), 500);
            removeOgg(db);
        }
        for (int start = 1; start <= 2; ++start) {
            OpeningFilterDatabase db(f.Get());
            db.LoadOpeningFilters();
            EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::CurrentFile);
            EXPECT_EQ(FileTypeOf("a.ogg", *db.MergedTable()), 0) << "start " << start;
            EXPECT_EQ(FileTypeOf("a.ogv", *db.MergedTable()), 500) << "start " << start;
            EXPECT_EQ(FileTypeOf("a.mp4", *db.MergedTable()), 500) << "start " << start;
        }
    }

    // The user's list removed: the program's copy is read again, a new list, and gains them all.
    Folders f;
    WriteFile(f.program / "ov9.fbn", SmallList());
    {
        OpeningFilterDatabase db(f.Get());
        db.LoadOpeningFilters();
        removeOgg(db);
    }
    fs::remove(f.user / "filter115.pbn");
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::ProgramCopy);
    EXPECT_EQ(FileTypeOf("a.ogg", *db.MergedTable()), 500);
}

TEST(OpeningFilters, ProgramCopyGainsBothEntriesEvenWhenPresent) {
    Folders f;
    OpeningFilterGroups groups = BuiltInOpeningFilters();  // already holds the camera-raw entry
    WriteFile(f.program / "ov9.fbn", Bytes(SerializeOpeningFilters(groups)));
    const std::string programCopy = ReadFile(f.program / "ov9.fbn");

    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::ProgramCopy);
    ASSERT_EQ(db.Group(kImageGroup).size(), 21u);
    EXPECT_EQ(db.Group(kImageGroup)[20], db.Group(kImageGroup)[19]);
    EXPECT_EQ(db.Group(kDocumentGroup).back().name, "MS Office 2007");
    EXPECT_EQ(ReadFile(f.program / "ov9.fbn"), programCopy);
    EXPECT_EQ(ReadFile(db.GetFilterFilePath()).size(), 2u + 12 + 322 * 86);
}

TEST(OpeningFilters, DamagedFilesFallBackToTheNextOne) {
    std::mt19937 rng(12345);
    std::string garbage(5000, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    const std::string good = SmallList();
    ByteWriter tooMany;
    tooMany.U16LE(4);
    tooMany.U16LE(204);
    tooMany.Zeros(204 * 322 + 10);
    const struct {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "\x04"},
        {"header word only", std::string("\x04\x00", 2)},
        {"cut in the middle of a record", good.substr(0, 100)},
        {"cut before the last group's count", good.substr(0, good.size() - 324)},
        {"a 204th record", Bytes(tooMany.Take())},
        {"random bytes", garbage},
    };
    for (const auto& c : cases) {
        Folders f;
        WriteFile(f.user / "filter115.pbn", c.bytes);
        WriteFile(f.user / "filter.pbn", good);
        OpeningFilterDatabase db(f.Get());
        db.LoadOpeningFilters();
        EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::OldFile) << c.why;
        EXPECT_EQ(db.Group(kLanguageGroup).size(), 1u) << c.why;

        Folders alone;
        WriteFile(alone.user / "filter115.pbn", c.bytes);
        WriteFile(alone.program / "ov9.fbn", c.bytes);
        OpeningFilterDatabase fallback(alone.Get());
        fallback.LoadOpeningFilters();
        EXPECT_EQ(fallback.LoadedFrom(), OpeningFilterDatabase::Source::Defaults) << c.why;
        EXPECT_EQ(RecordCount(fallback.Groups()), 84u) << c.why;
    }

    // Bytes after group 5 change nothing.
    Folders f;
    WriteFile(f.user / "filter115.pbn", good + "trailing");
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    EXPECT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::CurrentFile);
}

TEST(OpeningFilters, FieldsWithoutTerminatorAndCodeZeroRecords) {
    ByteWriter w;
    w.U16LE(4);
    w.U16LE(2);
    w.Text(std::string(60, 'N'));  // no NUL: the name ends where its terminator had to be
    w.Text("*.one");
    w.U8(0);
    w.Text("junk after the terminator");
    w.Zeros(260 - 5 - 1 - 25);
    w.U16LE(7);
    w.FixedString("Disabled", 60);
    w.FixedString("*.two", 260);
    w.U16LE(0);
    for (int g = 1; g < kFilterGroupCount; ++g) w.U16LE(0);
    OpeningFilterGroups groups;
    ASSERT_TRUE(ParseOpeningFilters(w.Data(), groups));
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0], (OpeningFilterRecord{std::string(59, 'N'), "*.one", 7}));
    EXPECT_EQ(groups[0][1].name, "Disabled");

    // The code-0 record stays in its group but gives no pattern.
    OpeningPatternTable table = BuildOpeningPatternTable(groups);
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_EQ(table.entries[0].pattern, "*.ONE");
    EXPECT_EQ(FileTypeOf("a.two", table), 0);
}

TEST(OpeningFilters, AGroupHoldsAtMost203Records) {
    Folders f;
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    OpeningFilterGroup full(kMaxFilterRecords, OpeningFilterRecord{"n", "*.n", 550});
    EXPECT_FALSE(db.ReplaceGroup(kLanguageGroup, OpeningFilterGroup(kMaxFilterRecords + 1, full[0])));
    EXPECT_EQ(db.Group(kLanguageGroup).size(), 22u);
    ASSERT_TRUE(db.ReplaceGroup(kLanguageGroup, full));
    EXPECT_FALSE(db.AddRecord(kLanguageGroup, {"one more", "*.m", 551}));
    EXPECT_EQ(db.Group(kLanguageGroup).size(), kMaxFilterRecords);
    ASSERT_EQ(db.SaveOpeningFilters(), 0);

    // A full group loads back; a list with a full Document group gets no upgrade entry there.
    OpeningFilterDatabase again(f.Get());
    again.LoadOpeningFilters();
    EXPECT_EQ(again.Group(kLanguageGroup).size(), kMaxFilterRecords);

    OpeningFilterGroups old = BuiltInOpeningFilters();
    old[kDocumentGroup].assign(kMaxFilterRecords, OpeningFilterRecord{"d", "*.d", 301});
    Folders g;
    WriteFile(g.user / "filter.pbn", Bytes(SerializeOpeningFilters(old)));
    OpeningFilterDatabase upgraded(g.Get());
    upgraded.LoadOpeningFilters();
    EXPECT_EQ(upgraded.Group(kDocumentGroup).size(), kMaxFilterRecords);
    EXPECT_FALSE(fs::exists(g.user / "filter115.pbn"));  // nothing changed, nothing written
}

TEST(OpeningFilters, SaveFailureAndUnusualFiles) {
    ScratchDir scratch;
    WriteFile(scratch / "plainfile", "x");
    // The user folder cannot be made (a file stands in its way): -1, groups unchanged.
    OpeningFilterDatabase db({scratch / "plainfile" / "Orvella", scratch.Path()});
    db.LoadOpeningFilters();
    ASSERT_TRUE(db.AddRecord(kGeneralGroup, {"x", "*.x", 1}));
    EXPECT_EQ(db.SaveOpeningFilters(), -1);
    EXPECT_EQ(db.Group(kGeneralGroup).size(), 16u);

    // A FIFO or a folder where the list should be: passed over without blocking.
    Folders f;
    ASSERT_EQ(::mkfifo((f.user / "filter115.pbn").c_str(), 0600), 0);
    fs::create_directory(f.user / "filter.pbn");
    OpeningFilterDatabase odd(f.Get());
    odd.LoadOpeningFilters();
    EXPECT_EQ(odd.LoadedFrom(), OpeningFilterDatabase::Source::Defaults);
}

TEST(OpeningFilters, SortPutsMatchAllLastAndLiteralsBeforeWildcards) {
    OpeningFilterGroups groups;
    groups[kGeneralGroup] = {{"Everything", "*.*", 502}, {"Wild", "*.jp?", 211}, {"Anything", "x.*", 550}};
    groups[kImageGroup] = {{"JPEG", "*.jpg", 203}, {"Also all", "*.*;*.a", 1}};
    OpeningPatternTable table = BuildOpeningPatternTable(groups);
    std::vector<std::string> order;
    for (const auto& e : table.entries) order.push_back(e.pattern);
    // "*.*" entries last; "X.*" has no "*.*" and sorts by its key "X.z". The selection sort's
    // swaps leave the two "*.*" entries in the order stored lists have always had.
    EXPECT_EQ(order, (std::vector<std::string>{"*.A", "*.JPG", "*.JP?", "X.*", "*.*", "*.*"}));
    EXPECT_EQ(table.entries[4].code, 1);
    EXPECT_EQ(table.entries[5].code, 502);
    EXPECT_EQ(FileTypeOf("a.jpg", table), 203);
    EXPECT_EQ(FileTypeOf("a.jpx", table), 211);
    EXPECT_EQ(FileTypeOf("x.unknown", table), 1);  // what nothing else matches

    // The word sort: case differences weigh less than letters ("y" of "?" sorts before "Z").
    EXPECT_LT(CompareFilterKeys("*.JPy", "*.JPZ"), 0);
    EXPECT_LT(CompareFilterKeys("*.JPG", "*.JPy"), 0);
    EXPECT_LT(CompareFilterKeys("*.C", "*.CC"), 0);
    EXPECT_LT(CompareFilterKeys("*.AIFC", "*AIF"), 0);  // "." before letters
    EXPECT_LT(CompareFilterKeys("*.F9P", "*.FD"), 0);   // digits before letters
    EXPECT_LT(CompareFilterKeys("*.ab", "*.AB"), 0);    // lower case first when the letters tie
    EXPECT_EQ(CompareFilterKeys("*.AB", "*.AB"), 0);
}

// The selection sort the table's order is defined by, written plainly: the reference the fast
// sort must agree with entry for entry (the order of equal keys and of "*.*" entries included).
std::vector<FilterPatternEntry> SelectionSorted(std::vector<FilterPatternEntry> e) {
    auto key = [](const std::string& p) {
        std::string k = p;
        if (size_t q = k.find('?'); q != std::string::npos)
            k[q] = 'y';
        else if (size_t d = k.find(".*"); d != std::string::npos)
            k[d + 1] = 'z';
        return k;
    };
    auto all = [](const std::string& p) { return p.find("*.*") != std::string::npos; };
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        size_t min = i;
        for (size_t j = i + 1; j < e.size(); ++j) {
            if (all(e[j].pattern)) continue;
            if (all(e[min].pattern) || CompareFilterKeys(key(e[j].pattern), key(e[min].pattern)) < 0) min = j;
        }
        std::swap(e[i], e[min]);
    }
    return e;
}

TEST(OpeningFilters, SortAgreesWithTheSelectionSortOnRandomLists) {
    std::mt19937 rng(20261213);
    const std::string alphabet = "AB*.?-'1aZ";
    for (int round = 0; round < 200; ++round) {
        std::vector<FilterPatternEntry> entries;
        const size_t n = rng() % 60;
        for (size_t i = 0; i < n; ++i) {
            FilterPatternEntry e;
            if (rng() % 8 == 0) {
                e.pattern = "*.*";
            } else {
                const size_t len = 1 + rng() % 4;
                for (size_t c = 0; c < len; ++c) e.pattern += alphabet[rng() % alphabet.size()];
            }
            e.code = uint16_t(i + 1);  // tells repeated patterns apart
            entries.push_back(e);
        }
        const auto expected = SelectionSorted(entries);
        SortFilterPatterns(entries);
        ASSERT_EQ(entries.size(), expected.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(entries[i].pattern, expected[i].pattern) << "round " << round << " at " << i;
            ASSERT_EQ(entries[i].code, expected[i].code) << "round " << round << " at " << i;
        }
    }
}

// A list of many short patterns: one of 7,800 loads (with the learned patterns it lacks) (and sorts as the plain sort
// does); the largest the file layout can carry (158,340) is refused as damaged, and so are edits that would go beyond
// the bound.
TEST(OpeningFilters, PatternCountIsBounded) {
    auto manyPatterns = [](size_t perRecord, size_t records, uint32_t seed) {
        OpeningFilterGroups groups;
        std::mt19937 rng(seed);
        size_t left = records;
        for (auto& group : groups) {
            for (size_t r = 0; r < kMaxFilterRecords && left > 0; ++r, --left) {
                std::string list;
                for (size_t p = 0; p < perRecord; ++p) {
                    if (!list.empty()) list += ';';
                    list += char('a' + rng() % 26);
                    if (perRecord < 100) list += char('a' + rng() % 26);
                }
                group.push_back({"n", list, uint16_t(550 + r % 20)});
            }
        }
        return groups;
    };
    const OpeningFilterGroups medium = manyPatterns(78, 100, 1);
    ASSERT_EQ(CountFilterPatterns(medium), 7800u);
    const OpeningFilterGroups largest = manyPatterns(130, 6 * kMaxFilterRecords, 2);
    ASSERT_EQ(CountFilterPatterns(largest), 158340u);

    Folders f;
    WriteFile(f.user / "filter115.pbn", Bytes(SerializeOpeningFilters(medium)));
    OpeningFilterDatabase db(f.Get());
    db.LoadOpeningFilters();
    ASSERT_EQ(db.LoadedFrom(), OpeningFilterDatabase::Source::CurrentFile);
    const auto table = db.MergedTable();
    ASSERT_EQ(table->entries.size(), 7800u + 5);  // with the media player's five learned patterns
    for (size_t i = 1; i < table->entries.size(); ++i)
        ASSERT_LE(CompareFilterKeys(table->entries[i - 1].pattern, table->entries[i].pattern), 0) << i;

    Folders g;
    WriteFile(g.user / "filter115.pbn", Bytes(SerializeOpeningFilters(largest)));
    OpeningFilterDatabase refused(g.Get());
    refused.LoadOpeningFilters();
    EXPECT_EQ(refused.LoadedFrom(), OpeningFilterDatabase::Source::Defaults);
    OpeningFilterGroups parsed;
    EXPECT_FALSE(ParseOpeningFilters(SerializeOpeningFilters(largest), parsed));

    // Edits: a group that would carry the database past the bound is refused whole; one that
    // fills it exactly is taken, and then no record with a pattern more.
    const size_t others = CountFilterPatterns(refused.Groups()) -
                          CountFilterPatterns(OpeningFilterGroups{{{}, {}, {}, {}, {}, refused.Group(kLanguageGroup)}});
    size_t room = kMaxFilterPatterns - others;
    OpeningFilterGroup fill;
    while (room > 0) {
        const size_t take = std::min<size_t>(room, 120);  // "x;x;...": 239 bytes at most
        std::string list = "x";
        for (size_t p = 1; p < take; ++p) list += ";x";
        fill.push_back({"fill", list, 550});
        room -= take;
    }
    OpeningFilterGroup over = fill;
    over.push_back({"one more", "*.m", 551});
    EXPECT_FALSE(refused.ReplaceGroup(kLanguageGroup, over));
    ASSERT_TRUE(refused.ReplaceGroup(kLanguageGroup, fill));
    EXPECT_EQ(CountFilterPatterns(refused.Groups()), kMaxFilterPatterns);
    EXPECT_FALSE(refused.AddRecord(kGeneralGroup, {"one more", "*.m", 551}));
    EXPECT_TRUE(refused.AddRecord(kGeneralGroup, {"no code", "*.m", 0}));  // adds no pattern
}

TEST(OpeningFilters, SplitFilterStringAndDefaultTypeNames) {
    struct {
        std::string text, name, patterns;
    } splits[] = {
        {"Icon|*.ico|", "Icon", "*.ico"},  {"a|b|c|", "a|b", "c"}, {"no bars", "no bars", "no bars"},
        {"one|bar", "one|bar", "one|bar"}, {"||", "", ""},
    };
    for (auto& s : splits) {
        std::string text = s.text;
        EXPECT_EQ(SplitFilterString(text), s.patterns) << s.text;
        EXPECT_EQ(text, s.name) << s.text;
    }
    const std::pair<uint16_t, const char*> names[] = {
        {1, "Icon"},      {15, "Outlook"},      {20, "Clipboard"},
        {201, "Bitmap"},  {210, "DCX "},        {219, "Digital Camera Raw Files"},
        {301, "Ami Pro"}, {307, "Acrobat PDF"}, {104, "Wave Sound"},
        {571, "TEX"},     {0, "Unknown"},       {16, "Unknown"},
        {308, "Unknown"}, {502, "Unknown"},
    };
    for (auto [code, name] : names) EXPECT_EQ(GetDefaultTypeName(code), name) << code;
}

TEST(OpeningFilters, GroupNamesFromTheProfile) {
    plat::Profile profile;
    auto names = LoadFilterGroupNames(profile);
    EXPECT_EQ(names, (std::array<std::string, kFilterGroupCount>{"General", "Document", "Drawing", "Image",
                                                                 "Multimedia", "Language"}));
    profile.WriteString("Default", "button name 3", "Pictures");
    profile.WriteString("Default", "button name 5", std::string(70, 'L'));
    names = LoadFilterGroupNames(profile);
    EXPECT_EQ(names[3], "Pictures");
    EXPECT_EQ(names[5], std::string(63, 'L'));
    EXPECT_EQ(names[4], "Multimedia");
}

TEST(OpeningFilters, DefaultFolders) {
    ScratchDir home;
    orv::test::ScopedEnv h("HOME", home.Path().string());
    orv::test::ScopedEnv c("XDG_CONFIG_HOME", (home / "cfg").string());
    orv::test::ScopedEnv p("ORVELLA_PROGRAM_DIR", (home / "prog").string());
    OpeningFilterDatabase db(OpeningFilterDatabase::DefaultFolders());
    EXPECT_EQ(db.GetFilterFilePath(), home / "Orvella" / "filter115.pbn");
    EXPECT_EQ(db.GetOldFilterFilePath(), home / "Orvella" / "filter.pbn");
    EXPECT_EQ(db.GetProgramFilterCopyPath(), home / "prog" / "ov9.fbn");
}

// Worker threads match names while the UI thread rebuilds the table over and over: each reader
// must see one whole table, the old or the new. Run under the sanitizer builds (ASan here; TSan
// as a separate build) to catch a table freed or changed under a reader.
TEST(OpeningFilters, ReadersDuringRebuilds) {
    Folders f;
    OpeningFilterDatabase db(f.Get(), /*publishForMatching=*/true);
    db.LoadOpeningFilters();
    const OpeningFilterGroup original = db.Group(kLanguageGroup);
    OpeningFilterGroup extended = original;
    extended.push_back({"Foo", "*.foo;*.fo?", 563});
    const size_t smallSize = db.MergedTable()->entries.size();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                if (FileTypeOf("/pics/a.jpg") != 203) ++failures;
                uint16_t foo = FileTypeOf("x.FOO");
                if (foo != 0 && foo != 563) ++failures;
                OpeningPatternSnapshot table = db.MergedTable();
                size_t n = table->entries.size();
                if (n != smallSize && n != smallSize + 2) ++failures;
                if (FileTypeOf("b.fox", *table) != (n == smallSize ? 0 : 563)) ++failures;
                ++reads;
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(db.ReplaceGroup(kLanguageGroup, i % 2 ? original : extended));
        db.BuildMergedFilterTable();
    }
    // Let the readers see the last table too before they stop.
    while (reads.load() < 1000) std::this_thread::yield();
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(FileTypeOf("x.foo"), 0);  // the last rebuild had no "*.foo"
}

}  // namespace
