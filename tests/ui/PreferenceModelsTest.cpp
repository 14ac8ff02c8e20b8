// The preference pages' values over a temporary settings file and a fake frame: what each page
// accepts and refuses, which keys OK writes (read back by a fresh store and by Python's
// configparser), the launchers, the size limit, the margins and the FTP log and sound checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/Process.h"
#include "filelist/HistoryComboList.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PrefTestHost.h"
#include "ui/core/PreferenceModels.h"

using namespace orv;
using namespace orv::prefs;
using orv::prefs::fake::Fixture;
namespace fs = std::filesystem;

namespace {

std::string Python(const std::string& script) {
    int code = -1;
    const auto out = RunProcessCapture({"/usr/bin/python3", "-c", script}, &code);
    EXPECT_EQ(code, 0) << script;
    return out.value_or("");
}

}  // namespace

// Number boxes (view windows 1..65535, view size 0..65535, FTP counts 0..100).
TEST(PreferenceNumbers, AcceptsOnlyPlainDigitsWithinTheRange) {
    struct Row {
        const char* text;
        long lo, hi;
        NumberCheck want;
    };
    const Row rows[] = {
        {"0", 1, 65535, NumberCheck::kOutOfRange},
        {"1", 1, 65535, NumberCheck::kOk},
        {"65535", 1, 65535, NumberCheck::kOk},
        {"65536", 1, 65535, NumberCheck::kOutOfRange},
        {"101", 0, 100, NumberCheck::kOutOfRange},
        {"100", 0, 100, NumberCheck::kOk},
        {"0", 0, 100, NumberCheck::kOk},
        {"", 0, 100, NumberCheck::kNotNumber},
        {"abc", 0, 100, NumberCheck::kNotNumber},
        {"1e3", 1, 65535, NumberCheck::kNotNumber},
        {"-1", 0, 100, NumberCheck::kNotNumber},
        {" 7", 0, 100, NumberCheck::kNotNumber},
        {"\xd9\xa3", 0, 100, NumberCheck::kNotNumber},  // Arabic-Indic three
        {"1000000000", 0, 65535, NumberCheck::kOutOfRange},
        {"99999999999999999999999", 0, 65535, NumberCheck::kOutOfRange},  // no overflow to a small value
    };
    for (const Row& r : rows) {
        const NumberResult got = ParseBoundedNumber(r.text, r.lo, r.hi);
        EXPECT_EQ(got.check, r.want) << '"' << r.text << '"';
    }
    EXPECT_EQ(NumberMessage(ParseBoundedNumber("101", 0, 100), 0, 100), "Please enter an integer between 0 and 100.");
    EXPECT_EQ(NumberMessage(ParseBoundedNumber("abc", 0, 100), 0, 100), "Please enter a positive integer.");
}

// The size limit: rows of (box, size, unit) -> bytes; the changed rows are 64-bit sizes and size 0.
TEST(PreferenceViewWindows, SizeLimitFollowsTheBoxSizeAndUnit) {
    struct Row {
        int limitBox;
        const char* size;
        int unit;
        int64_t before, want;
    };
    const Row rows[] = {
        {1, "2", 2, 0, 2000000},
        {1, "2", 1, 0, 2},
        {1, "2", 0, 0, 2000},
        {0, "2", 2, 777, 777},              // box clear: the old byte limit stays, the box says "off"
        {1, "0", 0, 5000, 0},               // changed: size 0 is no limit (the old limit stayed)
        {1, "65535", 2, 0, 65535000000LL},  // changed: beyond 32 bits
    };
    for (const Row& r : rows) {
        Fixture f;
        f.options.previewSizeLimit = r.before;
        ViewModel m;
        m.Load(f.env);
        m.viewLimit = r.limitBox;
        m.viewSize = r.size;
        m.viewUnit = r.unit;
        ASSERT_FALSE(m.Check()) << r.size;
        m.Store(f.env);
        EXPECT_EQ(f.options.previewSizeLimit, r.want) << r.size << " unit " << r.unit;
        plat::Profile back(f.iniPath);
        EXPECT_EQ(back.GetInt("Default", "view limit", -1), r.limitBox);
        EXPECT_EQ(back.GetInt("Default", "view unit", -1), r.unit);
    }
}

TEST(PreferenceViewWindows, ChecksTheNumbersAndKeepsTheSkipListWhenItsBoxIsClear) {
    Fixture f;
    ViewModel m;
    m.Load(f.env);
    EXPECT_EQ(m.numberOfView, "1");
    EXPECT_EQ(m.skipFile, "*.swp;pagefile.sys;");
    m.numberOfView = "0";
    FieldError e = m.Check();
    EXPECT_EQ(e.field, "IDC_NUMBER_OF_VIEW");
    EXPECT_EQ(e.message, "Please enter an integer between 1 and 65535.");
    m.numberOfView = "65535";
    m.viewSize = "65536";
    EXPECT_EQ(m.Check().field, "IDC_VIEW_SIZE");
    m.viewSize = "3";
    m.skipType = 0;
    m.skipFile = "changed";
    ASSERT_FALSE(m.Check());
    m.Store(f.env);
    EXPECT_EQ(f.options.numberOfView, 65535);
    EXPECT_EQ(f.options.skipFile, "*.swp;pagefile.sys;");
    plat::Profile back(f.iniPath);
    EXPECT_EQ(back.GetInt("Default", "number of view", 0), 65535);
    EXPECT_FALSE(back.HasValue("Default", "skip file"));
}

// "General": the launchers come and go with their boxes, the tray is toggled only on a change,
// the start folder is kept only while its box is on, the splash box is the inverse of its key.
TEST(PreferenceGeneral, LaunchersTraySplashAndStartFolder) {
    Fixture f;
    f.profile.WriteString("Options", "Default Dir", "/kept");
    ShowModel m;
    m.Load(f.env);
    EXPECT_EQ(m.startFolder, "/kept");
    EXPECT_EQ(m.noSplash, 0);
    m.startC = 0;
    m.startFolder = "/other";
    m.desktop = m.startMenu = m.startup = 1;
    m.noSplash = 1;
    m.tray = 1;
    ASSERT_FALSE(m.Check());
    m.Store(f.env);
    EXPECT_EQ(f.host.toggles, 1);
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kDesktop));
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kStartMenu));
    EXPECT_TRUE(HasProgramShortcut(ShortcutPlace::kStartup));
    const fs::path autostart = f.dir / "config" / "autostart";
    ASSERT_TRUE(fs::exists(autostart));
    if (test::HaveTool("/usr/bin/desktop-file-validate"))
        for (const auto& entry : fs::directory_iterator(autostart)) {
            int code = -1;
            const auto out = RunProcessCapture({"/usr/bin/desktop-file-validate", entry.path().string()}, &code);
            EXPECT_EQ(code, 0) << out.value_or("");
        }

    plat::Profile back(f.iniPath);
    EXPECT_EQ(back.GetString("Options", "Default Dir"), "/kept");
    EXPECT_EQ(back.GetInt("APP", "Show Splash Screen", -1), 0);
    EXPECT_EQ(back.GetInt("Options", "Start C:", -1), 0);
    EXPECT_EQ(back.GetInt("Options", "Dragdrop Edit", -1), 1);  // a hidden box, still written

    // Opened again without a change: nothing toggles; boxes cleared remove the launchers.
    ShowModel again;
    again.Load(f.env);
    EXPECT_EQ(again.tray, 1);
    EXPECT_EQ(again.desktop, 1);
    again.desktop = again.startMenu = again.startup = 0;
    again.Store(f.env);
    EXPECT_EQ(f.host.toggles, 1);
    EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kDesktop));
    EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kStartMenu));
    EXPECT_FALSE(HasProgramShortcut(ShortcutPlace::kStartup));
}

TEST(PreferenceGeneral, StartFolderMustBeAFolder) {
    Fixture f;
    test::WriteFile(f.dir / "plain", "x");
    struct Row {
        std::string folder;
        bool ok;
    };
    const Row rows[] = {{f.dir.Path().string(), true},
                        {(f.dir / "plain").string(), false},
                        {(f.dir / "missing").string(), false},
                        {"/" + std::string(5000, 'a'), false},
                        {"Desktop\\Documents", true}};  // a folder-tree path
    for (const Row& r : rows) {
        ShowModel m;
        m.Load(f.env);
        m.startFolder = r.folder;
        EXPECT_EQ(!m.Check(), r.ok) << r.folder.substr(0, 60);
        m.startC = 0;
        EXPECT_FALSE(m.Check()) << "a clear box checks nothing";
    }
}

// Margins: 0..22 inches in the unit shown, a comma as the decimal point, -0 is 0.
TEST(PreferenceRtf, MarginsParseAndStayOnThePage) {
    Fixture f;
    struct Row {
        int unit;
        const char* text;
        bool ok;
        int twips;
    };
    const Row rows[] = {
        {1, "1,5 cm", true, 852}, {1, "1.5", true, 852}, {0, "22in", true, 31680},
        {0, "22.01in", false, 0}, {0, "abc", false, 0},  {0, "-0", true, 0},
        {1, "-1", false, 0},      {0, "", false, 0},     {0, "-22in", false, 0},  // changed: negatives refused
    };
    for (const Row& r : rows) {
        f.app.unitIndex = r.unit;
        int twips = -99;
        const FieldError e = ParseMargin(f.env, r.text, twips);
        EXPECT_EQ(!e, r.ok) << r.text << ": " << e.message;
        if (r.ok) EXPECT_EQ(twips, r.twips) << r.text;
    }
    f.app.unitIndex = 0;
    int twips = 0;
    EXPECT_EQ(ParseMargin(f.env, "23in", twips).message, "The measurement must be between 0\" and 22\".");
    EXPECT_EQ(ParseMargin(f.env, "x", twips).message, "This is not a valid measurement.");
}

TEST(PreferenceRtf, StoresTheFourBytesWordsAndReadsNegativesAsZero) {
    Fixture f;
    f.app.unitIndex = 0;
    f.app.margins = {-31680, 1440, 99999, 720};  // as a damaged file could hold
    RtfModel m;
    m.Load(f.env);
    EXPECT_EQ(m.margins[0], "0\"");
    EXPECT_EQ(m.margins[2], "22\"");
    m.unit = 1;
    m.wrap = 2;
    ASSERT_FALSE(m.Check(f.env));
    m.Store(f.env);
    plat::Profile back(f.iniPath);
    const auto bytes = back.GetBinary("APP", "Print Margin");
    ASSERT_TRUE(bytes && bytes->size() == 16);
    auto word = [&](int i) {
        return int((*bytes)[i * 4] | (*bytes)[i * 4 + 1] << 8 | (*bytes)[i * 4 + 2] << 16 | (*bytes)[i * 4 + 3] << 24);
    };
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(word(1), 1440);
    EXPECT_EQ(word(2), 31680);
    EXPECT_EQ(word(3), 720);
    EXPECT_EQ(back.GetInt("APP", "Unit", -1), 1);
    EXPECT_EQ(back.GetInt("APP", "RTF Word Wrap", -1), 2);
}

// The log name: the dialog's start folder and name, and the names OK refuses.
TEST(PreferenceFtp, LogPathSplitAndRefusedNames) {
    EXPECT_EQ(SplitLogPath("/a/b/c/ftp.log", "/logs").folder, "/a/b/c");
    EXPECT_EQ(SplitLogPath("/a/b/c/ftp.log", "/logs").file, "ftp.log");
    EXPECT_EQ(SplitLogPath("ftp.log", "/logs").folder, "/logs");
    EXPECT_EQ(SplitLogPath("ftp.log", "/logs").file, "ftp.log");
    EXPECT_EQ(SplitLogPath("/ftp.log", "/logs").folder, "/");

    Fixture f;
    const fs::path fifo = f.dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(f.dir / "locked");
    fs::permissions(f.dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Row {
        int log;
        std::string name;
        bool ok;
    };
    const Row rows[] = {
        {1, "", false},  // changed: the sheet stays open instead of losing the page
        {0, "", true},
        {1, (f.dir / "ftp.log").string(), true},
        {1, (f.dir / "missing" / "ftp.log").string(), false},
        {1, f.dir.Path().string(), false},  // a folder
        {1, fifo.string(), false},
        {1, (f.dir / "locked" / "ftp.log").string(), ::geteuid() == 0},  // a read-only folder (root writes anyway)
    };
    for (const Row& r : rows) {
        FtpModel m;
        m.Load(f.env);
        m.log = r.log;
        m.logName = r.name;
        const FieldError e = m.Check();
        EXPECT_EQ(!e, r.ok) << r.name << ": " << e.message;
        if (!e.message.empty()) EXPECT_EQ(e.field, "IDC_LOG_NAME");
    }
    FtpModel m;
    m.Load(f.env);
    m.log = 1;
    m.logName.clear();
    EXPECT_EQ(m.Check().message, "Please enter log file name.");
}

TEST(PreferenceFtp, WaveFilesMustBeWaves) {
    Fixture f;
    const fs::path wave = f.dir / "ding.wav";
    const fs::path jpeg = f.dir / "ding2.wav";
    Python(
        "import wave\nw=wave.open('" + wave.string() +
        "','wb')\nw.setnchannels(1)\nw.setsampwidth(2)\nw.setframerate(8000)\nw.writeframes(b'\\0\\0'*80)\nw.close()");
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "/usr/bin/convert missing";
    RunProcessCapture({"/usr/bin/convert", "-size", "4x4", "xc:red", "jpeg:" + jpeg.string()});
    ASSERT_TRUE(fs::exists(jpeg));
    FtpModel m;
    m.Load(f.env);
    m.log = 0;
    m.connectWave = wave.string();
    EXPECT_FALSE(m.Check());
    m.endWave = jpeg.string();
    EXPECT_EQ(m.Check().field, "IDC_END_WAVE");
}

// OK on the FTP pages: the progress boxes are the inverse of "Silent", the log is reopened only
// when on, and the values are in the file and in the options the FTP code reads.
TEST(PreferenceFtp, StoreWritesAtOnceAndReopensTheLog) {
    Fixture f;
    FtpModel ftp;
    ftp.Load(f.env);
    EXPECT_EQ(ftp.progress, 1);
    ftp.progress = 0;
    ftp.log = 1;
    ftp.logName = (f.dir / "ftp.log").string();
    ftp.Store(f.env);
    EXPECT_EQ(f.host.logReopens, 1);
    ftp.log = 0;
    ftp.Store(f.env);
    EXPECT_EQ(f.host.logReopens, 1);
    EXPECT_EQ(f.options.ftp.silent, 1);

    ConnectionModel c;
    c.Load(f.env);
    c.retry = "101";
    EXPECT_EQ(c.Check().message, "Please enter an integer between 0 and 100.");
    c.retry = "0";
    c.timeout = "100";
    ASSERT_FALSE(c.Check());
    c.Store(f.env);

    TransferModel t;
    t.Load(f.env);
    t.extension = AppendExtensions(AppendExtensions(t.extension, {".php", ".txt"}), {".php", ".txt"});
    EXPECT_EQ(t.extension, ".php;.txt;.php;.txt;");
    t.Store(f.env);

    plat::Profile back(f.iniPath);
    EXPECT_EQ(back.GetInt("FTP", "Silent", -1), 1);
    EXPECT_EQ(back.GetInt("FTP", "Log", -1), 0);
    EXPECT_EQ(back.GetString("Log", "Name"), (f.dir / "ftp.log").string());
    EXPECT_EQ(back.GetInt("Connection", "Retry", -1), 0);
    EXPECT_EQ(back.GetInt("Connection", "Timeout", -1), 100);
    EXPECT_EQ(back.GetString("FTP", "Extension"), ".php;.txt;.php;.txt;");
    const GeneralOptions read = ReadGeneralOptions(back);
    EXPECT_EQ(read.connection.retry, 0);
    EXPECT_EQ(read.ftp.silent, 1);
}

TEST(PreferenceFtp, SuggestionsAreSortedAndAddKeepsDisplayOrder) {
    const auto& s = AsciiExtensionSuggestions();
    ASSERT_EQ(s.size(), 11u);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    EXPECT_EQ(AppendExtensions("a;", {}), "a;");
}

// The image and raw pages write at once; the file is one a plain INI reader takes.
TEST(PreferenceImage, BackgroundAndRawReachTheFileAtOnce) {
    Fixture f;
    ImageModel image;
    image.Load(f.env);
    EXPECT_EQ(image.background, 2);
    image.background = 1;
    image.wrap = 0;
    image.Store(f.env);
    EXPECT_EQ(f.host.repaints, 1);
    RawModel raw;
    raw.Load(f.env);
    raw.whiteBalance = 2;
    raw.quality = 3;
    raw.Store(f.env);
    EXPECT_EQ(f.options.raw.quality, 3);

    const std::string out = Python(
        "import configparser\nc=configparser.ConfigParser(interpolation=None,strict=False)\nc.optionxform=str\n"
        "c.read('" +
        f.iniPath.string() +
        "')\nprint(c['Default']['image background'], c['Default']['wrap'], c['Raw']['White Balance'], "
        "c['Raw']['Quality'])");
    EXPECT_EQ(out, "int:1 int:0 int:2 int:3\n");
}

// "D&efault" on the text font: 8 points at the screen's resolution, the stored face names.
TEST(PreferenceText, DefaultFontsAndStore) {
    Fixture f;
    TextLogFont font;
    font.weight = 700;
    TextModel::SetDefault(font, false, 96);
    EXPECT_EQ(font.height, -11);
    EXPECT_EQ(font.faceName, "MS Sans Serif");
    EXPECT_EQ(font.weight, 700);  // the other fields stay
    TextModel::SetDefault(font, true, 120);
    EXPECT_EQ(font.height, -13);
    EXPECT_EQ(font.faceName, "Courier New");

    TextModel m;
    m.Load(f.env);
    m.textFont = font;
    m.editorFont.faceName = "Liberation Mono";
    m.Store(f.env);
    EXPECT_EQ(f.host.editorFont.faceName, "Liberation Mono");
    plat::Profile back(f.iniPath);
    EXPECT_EQ(back.GetString("Default", "Text font name"), "Courier New");
    EXPECT_EQ(back.GetInt("Default", "text font size", 0), -13);
}

// "Clear Local History": the list forgets its items, and saved so, the store keeps none of them.
TEST(PreferenceGeneral, ClearedHistoryStaysEmptyAcrossARestart) {
    Fixture f;
    HistoryComboList list("Address", "Dir");
    list.Add("/one", "");
    list.Add("/two", "");
    list.Save(f.profile, "/two", 0);
    const uint64_t before = list.Revision();
    list.Clear();
    EXPECT_TRUE(list.Items().empty());
    EXPECT_NE(list.Revision(), before);  // the boxes rebuild
    list.Save(f.profile, {}, -1);
    HistoryComboList back("Address", "Dir");
    back.Load(plat::Profile(f.iniPath));
    EXPECT_TRUE(back.Items().empty());
    EXPECT_EQ(back.Selected(), -1);
}
