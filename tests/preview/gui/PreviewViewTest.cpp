// The general preview's window under a display: icons drawn side by side and wrapped, cursors and
// animated cursors, the version and table lists, the font sample growing and shrinking, reload,
// hex fallback and the clipboard copy. With ORV_PREVIEW_SHOTS set to a folder, each test leaves
// a screenshot of the screen there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/frame.h>
#include <wx/imagpng.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "common/Process.h"
#include "common/ResourceText.h"
#include "preview/AnimationFrames.h"
#include "preview/FileUri.h"
#include "preview/FontSample.h"
#include "preview/WebContent.h"
#include "preview/gui/PreviewDialogs.h"
#include "preview/gui/PreviewView.h"
#include "imaging/formats/GifAnimation.h"
#include "tests/imaging/HugePictures.h"
#include "tests/platform/PeFixtures.h"
#include "tests/support/BoundedRun.h"

using namespace orv::preview;
namespace fs = std::filesystem;

namespace {

// Runs events for at least ms milliseconds, and for one round even when ms is 0. The short sleep
// keeps the loop from using a whole processor while timers and child processes get on.
void Pump(int ms = 50) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

// Does nothing unless the folder is set. The longer pump lets pending painting reach the screen
// first, and a second shot under the same name goes to the same file.
void Shot(const char* name) {
    const char* dir = std::getenv("ORV_PREVIEW_SHOTS");
    if (!dir) return;
    Pump(300);
    orv::RunProcess({"/usr/bin/import", "-window", "root", (fs::path(dir) / (std::string(name) + ".png")).string()});
}

// A document, its view and the frame around them, alive for one scope. result keeps what ShowFile
// returned: 1 when the view shows the file or a message about it, 0 when the file is left to the
// hex view. view is a plain pointer because the frame, its parent, deletes it.
struct Shown {
    wxFrame* frame;
    PreviewDocument doc;
    CPreview* view = nullptr;
    int result = 0;
    Shown(const fs::path& path, uint16_t code, wxSize size = wxSize(600, 500), uint16_t mode = 0,
          PreviewServices services = {}) {
        // The document's type code and open mode are filled in before the view is built on it, and
        // the frame is shown and pumped before ShowFile, so that the layout works with a real
        // client size.
        frame = new wxFrame(nullptr, wxID_ANY, "preview", wxPoint(0, 0), size);
        doc.Open(path);
        doc.typeCode = code;
        doc.openMode = mode;
        doc.displayPath = path.filename();
        view = new CPreview(doc, frame, std::move(services));
        frame->Show();
        Pump();
        result = view->ShowFile();
        Pump(100);
    }
    ~Shown() {
        // The frame is only queued for deletion here; pumping lets it and the view go while doc, a
        // member destroyed after this body, is still alive for them.
        frame->Destroy();
        Pump();
    }
};

class PreviewView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/icotool") || !orv::test::HaveTool("/usr/bin/convert"))
            ORV_SKIP_MISSING() << "icoutils or ImageMagick missing";
    }
    // Runs ImageMagick inside the scratch folder, so the arguments can name files without a path.
    void Magick(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/convert");
        orv::test::RunOk(args, dir_.Path());
    }
    orv::test::ScratchDir dir_;
};

TEST_F(PreviewView, IconsSitSideBySideAndWrapInsideTheWindow) {
    Magick({"-size", "256x256", "gradient:orange-purple", "-define", "icon:auto-resize=256,128,64,48,32,16", "m.ico"});
    // The six widths add up to 256 + 128 + 64 + 48 + 32 + 16 = 544 pixels, more than the 420 of
    // the frame, so a single row cannot hold them.
    Shown s(dir_ / "m.ico", 1, wxSize(420, 600));
    ASSERT_EQ(s.result, 1);
    Shot("icons");
    const std::vector<wxRect>& places = s.view->IconPlaces();
    ASSERT_EQ(places.size(), 6u);
    const int width = s.view->GetClientSize().x;
    bool wrapped = false;
    for (size_t i = 0; i < places.size(); ++i) {
        // Only an image at the left edge may be wider than the window; there is no better place
        // for it, whereas a later one should have wrapped.
        EXPECT_TRUE(places[i].x == 0 || places[i].GetRight() < width) << "image " << i << " runs off the window";
        if (i > 0 && places[i].y > places[i - 1].y) {
            wrapped = true;
            EXPECT_EQ(places[i].x, 0);
            // A new row starts below the last image of the row before, and at least 128 pixels
            // down even when that image is smaller: after a 48-pixel image the step is still 128
            // or more.
            EXPECT_GE(places[i].y, places[i - 1].y + std::max(places[i - 1].height, 128));
        }
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(places[i].Intersects(places[j])) << i << " over " << j;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(s.view->IsCommandEnabled(kCmdCopy));
    // The picture can be copied, but extraction is for icons inside program files, and this is
    // already an icon file.
    EXPECT_FALSE(s.view->IsCommandEnabled(kCmdExtractIcon));
}

TEST_F(PreviewView, CursorsShowAndAnimatedCursorsStep) {
    Magick({"-size", "32x32", "xc:red", "r.png"});
    orv::test::RunOk({"/usr/bin/icotool", "-c", "--cursor", "-X", "1", "-Y", "1", "-o", "r.cur", "r.png"}, dir_.Path());
    {
        Shown s(dir_ / "r.cur", 2);
        EXPECT_EQ(s.result, 1);
    }
    const std::string cur = orv::test::ReadFile(dir_ / "r.cur");
    // RIFF stores its numbers with the lowest byte first, so 36 becomes the bytes 24 00 00 00 in
    // hexadecimal.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // The 36-byte header: its own size, 2 frames, 2 steps, four unused numbers, then a rate of 6
    // sixtieths of a second, which is 100 ms a step, and the flag saying that the frames are icon
    // or cursor files.
    const std::string anih = "anih" + u32(36) + u32(36) + u32(2) + u32(2) + std::string(16, '\0') + u32(6) + u32(1);
    std::string list = "LISTxxxxfram";
    for (int i = 0; i < 2; ++i) list += "icon" + u32(uint32_t(cur.size())) + cur;
    // The size could not be known until both frames were added, so "xxxx" held its place. A
    // chunk's size leaves out its own 8 bytes of tag and size, hence the subtraction.
    list.replace(4, 4, u32(uint32_t(list.size() - 8)));
    const std::string body = "ACON" + anih + list;
    orv::test::WriteFile(dir_ / "a.ani", "RIFF" + u32(uint32_t(body.size())) + body);
    Shown s(dir_ / "a.ani", 3);
    ASSERT_EQ(s.result, 1);
    // Together with the 100 ms already pumped while the window was set up, this covers more than
    // three steps of 100 ms. The position goes on counting past the 2 steps, so 3 or more shows
    // that playing wrapped and did not stop.
    Pump(450);
    EXPECT_GE(s.view->Core().Record()->position, 3u) << "a frame every 100 ms, wrapping after the last";
    orv::test::WriteFile(dir_ / "bad.ani", "RIFF\x04\0\0\0ACON");
    EXPECT_EQ(Shown(dir_ / "bad.ani", 3).result, 0);
}

// Covers the views that are lists of text lines: a library with a version block, a program without
// one, and a table long enough that its lines could not sensibly be built one by one.
TEST_F(PreviewView, VersionAndTableListsFillTheWindow) {
    if (!orv::test::HavePeTools()) ORV_SKIP_MISSING() << "mingw-w64";
    const fs::path dll = orv::test::MakePe(
        dir_.Path(), "v",
        "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n"
        "   VALUE \"FileVersion\", \"1.2.3.4\"\n  END\n END\nEND\n",
        true);
    {
        Shown s(dll, 5);
        ASSERT_EQ(s.result, 1);
        ASSERT_TRUE(s.view->List());
        EXPECT_EQ(s.view->List()->GetItemCount(), 13);
        EXPECT_EQ(s.view->List()->GetItemText(2), "FileVersion: 1.2.3.4");
        // The selection rests on the last line, index 12 of the 13.
        EXPECT_EQ(s.view->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 12);
        EXPECT_TRUE(s.view->IsCommandEnabled(kCmdExtractIcon));
        Shot("version");
    }
    {
        // The running test program is an ELF file and so has no Windows version block; the view
        // still counts as shown, with one line saying so.
        Shown s("/proc/self/exe", 5);
        ASSERT_EQ(s.result, 1);
        ASSERT_EQ(s.view->List()->GetItemCount(), 1);
        EXPECT_EQ(s.view->List()->GetItemText(0), "Version information is not available");
    }
    // 200,000 records: the list knows all its lines at once and shows the last one.
    std::string t(32, '\0');
    const uint32_t n = 200000;
    // A dBASE header: the version byte, then the date as years since 1900, month and day, so 125,
    // 6, 1 is 1 June 2025.
    t[0] = 3, t[1] = 125, t[2] = 6, t[3] = 1;
    // The record count, lowest byte first: 200,000 is 0x30D40 and is stored as 40 0D 03 00.
    for (int i = 0; i < 4; ++i) t[4 + i] = char(n >> (8 * i));
    // The header takes 65 bytes: 32 here, 32 for the one field and 1 for the end mark. A record
    // takes 9: a deletion mark and 8 characters. Both numbers must agree with what is appended
    // below, or the records would be read from the wrong offsets.
    t[8] = 65, t[10] = 9;
    std::string d(32, '\0');
    d.replace(0, 4, "NAME");
    // The field's type sits at byte 11 of its descriptor and its length at byte 16: text, 8
    // characters wide.
    d[11] = 'C', d[16] = 8;
    t += d + "\x0D";
    for (uint32_t i = 0; i < n; ++i) {
        char rec[16];
        // The leading blank marks the record as not deleted, and the number is padded on the right
        // to 8 characters, which gives the 9 bytes the header promises.
        std::snprintf(rec, sizeof rec, " %-8u", i);
        t += rec;
    }
    orv::test::WriteFile(dir_ / "t.dbf", t);
    Shown s(dir_ / "t.dbf", 10);
    ASSERT_EQ(s.result, 1);
    const long count = s.view->List()->GetItemCount();
    // Two lines for every record and five besides: 400,005 here. The count must be right before
    // any of the far lines has been asked for.
    EXPECT_EQ(count, 3 + 1 + 1 + 2 * long(n));
    // Jumps straight to the end, so the last record has to be fetched by its number rather than
    // reached by reading through the list.
    s.view->List()->EnsureVisible(count - 1);
    EXPECT_EQ(s.view->List()->GetItemText(count - 1).Strip(wxString::both), "NAME        199999");
    Shot("table");
}

// Uses the scroll extent as the measure of the sample's size: larger samples need a longer page.
// The steps themselves are checked at the lower limit, where the height may not fall below one
// pixel.
TEST_F(PreviewView, FontSamplesGrowShrinkAndStopAtOnePixel) {
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(font)) ORV_SKIP_MISSING() << "fonts-dejavu";
    Shown s(font, 7);
    ASSERT_EQ(s.result, 1);
    Shot("font");
    const int first = s.view->Core().Record()->scrollY;
    ASSERT_TRUE(s.view->RunCommand(kCmdIncreaseFont));
    EXPECT_GT(s.view->Core().Record()->scrollY, first);
    // One step up was taken above, so two steps down end one step below the size the view opened
    // with.
    ASSERT_TRUE(s.view->RunCommand(kCmdDecreaseFont));
    ASSERT_TRUE(s.view->RunCommand(kCmdDecreaseFont));
    EXPECT_LT(s.view->Core().Record()->scrollY, first);
    // Far more steps than the range has. The step must stop at the floor and not go on counting,
    // or the single step up below would change nothing.
    for (int i = 0; i < 30; ++i) s.view->RunCommand(kCmdDecreaseFont);
    EXPECT_EQ(FontSampleHeight(s.view->Core().Record()->fontStep), 1);
    s.view->RunCommand(kCmdIncreaseFont);
    EXPECT_EQ(FontSampleHeight(s.view->Core().Record()->fontStep), 3) << "one step up from the floor";

    // Opening a named pipe that has no writer blocks, so a reader that simply opened the file
    // would hang here. The view has to see that it is no regular file and give way.
    ASSERT_EQ(mkfifo((dir_ / "pipe.ttf").c_str(), 0600), 0);
    EXPECT_EQ(Shown(dir_ / "pipe.ttf", 7).result, 0);
}

TEST_F(PreviewView, CodesWithoutViewerGoToHexAndReloadKeepsTheCopy) {
    orv::app::ViewerRegistry registry;
    RegisterPreviewViewer(registry, {});
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "preview");
    // The file "x" is never written, so codes that do have a viewer elsewhere in these tests, such
    // as 29 and 501, have nothing to show either. makeView then gives no view, and the caller is
    // free to choose another.
    for (uint16_t code : {uint16_t(4), uint16_t(20), uint16_t(29), uint16_t(100), uint16_t(501)}) {
        auto doc = registry[orv::app::ViewerKind::Preview].makeDocument();
        doc->Open(dir_ / "x");
        doc->typeCode = code;
        EXPECT_FALSE(registry[orv::app::ViewerKind::Preview].makeView(*doc, frame)) << code;
    }
    frame->Destroy();
    Pump();

    Magick({"-size", "16x16", "xc:red", "r.png"});
    orv::test::RunOk({"/usr/bin/icotool", "-c", "-o", "copy.ico", "r.png"}, dir_.Path());
    {
        // In this mode the view takes over a temporary copy and deletes it when the window closes.
        // A reload must not count as closing: the copy is the only source the view has to read
        // again.
        Shown s(dir_ / "copy.ico", 1, wxSize(300, 200), kOpenModeArchiveCopy);
        ASSERT_EQ(s.result, 1);
        ASSERT_TRUE(s.view->RunCommand(kCmdReload));
        EXPECT_TRUE(fs::exists(dir_ / "copy.ico"));
        EXPECT_EQ(s.view->IconPlaces().size(), 1u);
    }
    EXPECT_FALSE(fs::exists(dir_ / "copy.ico")) << "the copy handed over goes with the window";
}

// Runs a shell line that reads the clipboard while this process keeps serving it.
std::string ReadClipboard(const std::string& target, const fs::path& out) {
    // The target and the output path go in as $0 and $1 instead of being pasted into the shell
    // line, so spaces or quotes in them do no harm.
    std::optional<pid_t> pid = orv::SpawnProcess(
        {"/bin/sh", "-c", "/usr/bin/xclip -o -selection clipboard -t \"$0\" > \"$1\"", target, out.string()});
    if (!pid) return {};
    int status = 0;
    // This process owns the clipboard and has to answer xclip's request itself. A blocking wait
    // would leave both waiting for each other, so the child is polled while events run, for up to
    // 400 rounds of at least 10 ms.
    for (int i = 0; i < 400 && waitpid(*pid, &status, WNOHANG) == 0; ++i) Pump(10);
    return orv::test::ReadFile(out);
}

TEST_F(PreviewView, CopyPutsPngAndBmpOnTheClipboard) {
    if (!orv::test::HaveTool("/usr/bin/xclip")) ORV_SKIP_MISSING() << "xclip";
    Magick({"-size", "24x20", "xc:blue", "b.png"});
    orv::test::RunOk({"/usr/bin/icotool", "-c", "-o", "b.ico", "b.png"}, dir_.Path());
    Shown s(dir_ / "b.ico", 1);
    ASSERT_EQ(s.result, 1);
    ASSERT_TRUE(s.view->CopyFileToClipboard(s.frame));
    const std::string targets = ReadClipboard("TARGETS", dir_ / "targets");
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;
    for (const char* type : {"image/png", "image/bmp"}) {
        // Skipping the 6 characters of "image/" leaves the extension: clip.png and clip.bmp.
        const fs::path out = dir_ / (std::string("clip.") + (type + 6));
        ASSERT_FALSE(ReadClipboard(type, out).empty()) << type;
        // Has another program read the bytes back, so that a format merely offered under the right
        // name but holding something unreadable fails.
        EXPECT_EQ(orv::test::CaptureOut({"/usr/bin/identify", "-format", "%w %h", out.string()}), "24 20") << type;
    }
}

// Copy of a program file's icon: the group chooser takes its first group, and a group whose
// images claim more than the file holds is said to be damaged, not dropped without a word; a
// cancelled choice says nothing. A file that is no Windows program, or a program without an
// icon, says that, never that a picture is damaged.
TEST_F(PreviewView, CopyOfADamagedProgramIconSaysSo) {
    // Stands in for the person at the dialogs. While it is registered, wxWidgets calls Enter
    // before a modal dialog is shown, and a result other than wxID_NONE is returned as the
    // dialog's answer without showing it. Message boxes are recorded and closed with OK; any other
    // dialog is counted as the group chooser.
    class Answer : public wxModalDialogHook {
    public:
        explicit Answer(int chooser) : chooser_(chooser) { Register(); }
        ~Answer() override { Unregister(); }
        std::vector<std::string> messages;
        int choosers = 0;

    protected:
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
                messages.push_back(box->GetMessage().utf8_string());
                return wxID_OK;
            }
            ++choosers;
            return chooser_;  // the group chooser, its first group selected
        }
        void Exit(wxDialog*) override {}

    private:
        int chooser_;
    };
    // Builds the picture part of an icon: a 40-byte bitmap header, 32-bit pixels and a 1-bit mask.
    // The header's height is doubled because it counts the pixels and the mask together.
    auto dibIcon = [](uint32_t side) {
        auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        std::string out = le32(40) + le32(side) + le32(side * 2) + std::string{1, 0, 32, 0};
        // Mask rows are padded to 4 bytes. For a side of 32 that is 40 + 4096 + 4 x 32 = 4264
        // bytes.
        out.resize(40 + size_t(side) * side * 4 + size_t((side + 31) / 32 * 4) * side, '\0');
        return out;
    };
    // Resource type 3 is an icon image and 14 an icon group. The group names image 1 in all of its
    // 65,535 entries; at 4264 bytes each they claim about 279 MB from a file that holds the image
    // once.
    const std::string file = orv::test::BuildResourcePe(
        {{3, 1, dibIcon(32)}, {14, 1, orv::test::IconGroupDirectory(std::vector<uint16_t>(65535, 1))}});
    orv::test::WriteFile(dir_ / "p.dll", file);
    orv::test::WriteFile(dir_ / "plain.dll", orv::test::BuildResourcePe({{10, 1, "data"}}));
    orv::test::WriteFile(dir_ / "script.exe", "#!/bin/sh\necho no Windows program\n");
    orv::test::WriteFile(dir_ / "elf.exe", std::string("\177ELF\2\1\1") + std::string(120, '\0'));
    const std::string damaged = "The icon of the program file is damaged: it cannot be read.";
    // Taken from the resource text the program uses, so a change of wording there does not break
    // the test.
    const std::string noProgram = LoadResourceText(62484);
    struct Row {
        const char* name;
        const char* file;
        int chooser;
        std::string message;  // empty: none
        // 0 means that the failure must be found before anyone is asked to choose a group.
        int choosers;
    } rows[] = {
        {"the first group chosen", "p.dll", wxID_OK, damaged, 1},
        {"the choice cancelled", "p.dll", wxID_CANCEL, "", 1},
        {"a program without an icon", "plain.dll", wxID_OK, "The program file holds no icon.", 0},
        {"a script", "script.exe", wxID_OK, noProgram, 0},
        {"a program of this system", "elf.exe", wxID_OK, noProgram, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Shown s(dir_ / r.file, 5);
        // Even the script opens with 1: the view for this code shows something for files that are
        // no Windows program, and only the copy has to fail.
        ASSERT_EQ(s.result, 1);
        // Registered after the window is up, so only dialogs raised by the copy are counted.
        Answer answer(r.chooser);
        EXPECT_FALSE(s.view->CopyFileToClipboard(s.frame));
        EXPECT_EQ(answer.choosers, r.choosers);
        if (r.message.empty()) {
            // The streamed message is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(answer.messages.empty()) << answer.messages.front();
        } else {
            ASSERT_EQ(answer.messages.size(), 1u);
            EXPECT_EQ(answer.messages[0], r.message);
        }
    }
}

// Extract Icon... that cannot extract says why under "Error extracting Icon": a group naming an
// image the file lacks, a program without an icon, a file that is no program. A good icon is
// written and says nothing.
TEST_F(PreviewView, ExtractIconThatFailsSaysWhy) {
    // Answers the dialogs of an extraction: it records message boxes, gives the save dialog the
    // target path, and accepts any other dialog as it stands.
    class Answer : public wxModalDialogHook {
    public:
        explicit Answer(fs::path target) : target_(std::move(target)) { Register(); }
        ~Answer() override { Unregister(); }
        std::vector<std::string> messages;

    protected:
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
                messages.push_back(box->GetMessage().utf8_string());
                return wxID_OK;
            }
            if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog)) {
                chooser->SetPath(wxString::FromUTF8(target_.string()));
                // The native file dialog may take up the path only once events have run, so the
                // hook waits until the path can be read back, 200 rounds of 10 ms at most.
                // Returning sooner could hand the caller an empty name.
                for (int i = 0; i < 200 && chooser->GetPath().empty(); ++i) {
                    wxYield();
                    wxMilliSleep(10);
                }
                return wxID_OK;
            }
            return wxID_OK;  // the group chooser, its first group selected
        }
        void Exit(wxDialog*) override {}

    private:
        fs::path target_;
    };
    // A 32 x 32 icon image of 4264 bytes: 40 of header with the height doubled to 64, 4096 of
    // pixels and 32 mask rows of 4 bytes.
    auto dibIcon = [] {
        auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        std::string out = le32(40) + le32(32) + le32(64) + std::string{1, 0, 32, 0};
        out.resize(40 + 32 * 32 * 4 + 4 * 32, '\0');
        return out;
    };
    using orv::test::BuildResourcePe;
    using orv::test::IconGroupDirectory;
    orv::test::WriteFile(dir_ / "good.dll", BuildResourcePe({{3, 1, dibIcon()}, {14, 1, IconGroupDirectory({1})}}));
    orv::test::WriteFile(dir_ / "damaged.dll",
                         BuildResourcePe({{3, 1, dibIcon()}, {14, 1, IconGroupDirectory({1, 9})}}));
    orv::test::WriteFile(dir_ / "plain.dll", BuildResourcePe({{10, 1, "data"}}));
    orv::test::WriteFile(dir_ / "text.exe", "no program at all\n");
    // The title is the first line of the same message, so each expected text is this line and then
    // the reason.
    const std::string error = "Error extracting Icon\n";
    struct Row {
        const char* program;
        fs::path target;
        std::string message;  // empty: none
    } rows[] = {
        {"good.dll", dir_ / "good.ico", ""},
        {"damaged.dll", dir_ / "d.ico", error + "The icon of the program file is damaged: it cannot be read."},
        {"plain.dll", dir_ / "p.ico", error + "The program file holds no icon."},
        {"text.exe", dir_ / "t.ico", error + LoadResourceText(62484)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        Shown s(dir_ / r.program, 5);
        Answer answer(r.target);
        // True says that the command was taken, not that an icon was written; success and failure
        // are told apart by the message and the file.
        ASSERT_TRUE(s.view->RunCommand(kCmdExtractIcon));
        if (r.message.empty()) {
            EXPECT_TRUE(answer.messages.empty()) << answer.messages.front();
            EXPECT_TRUE(fs::exists(r.target));
        } else {
            ASSERT_EQ(answer.messages.size(), 1u);
            EXPECT_EQ(answer.messages[0], r.message);
            // A failed extraction must not leave an empty or partial file under the name that was
            // chosen.
            EXPECT_FALSE(fs::exists(r.target));
        }
    }
}

// Follows a vector drawing from its bytes to the clipboard. First come files that are not drawings
// or are cut short, then copies at several sizes, each read back through other programs to check
// size and colour.
TEST_F(PreviewView, DrawingsShowAndCopyAsPngAndSvg) {
    if (!orv::test::HaveTool("/usr/bin/xclip") || !orv::test::HaveTool("/usr/bin/rsvg-convert"))
        ORV_SKIP_MISSING() << "xclip or librsvg2-bin";
    // A CGM of one red square over its whole extent.
    std::string cgm;
    // Each number is one 16-bit word, written high byte first below. The low five bits of a
    // command word give the length of its data: 0x20C8 is followed by 8 bytes, the corners 0, 0
    // and 100, 100, and 0x52E3 by 3 bytes of colour, padded to a whole word.
    for (int w : {0x0020, 0x2042, 1, 0x20C8, 0, 0, 100, 100, 0x52E3, 0xFF00, 0x0000, 0x4168, 0, 0, 100, 100, 0x0040})
        cgm += char(w >> 8), cgm += char(w & 0xFF);
    orv::test::WriteFile(dir_ / "square.cgm", cgm);
    orv::test::WriteFile(dir_ / "junk.cgm", std::string(40, '\x7f'));
    EXPECT_EQ(Shown(dir_ / "junk.cgm", 23).result, 0) << "not a drawing: the hex view takes it";
    // The square cut before END METAFILE, and a WPG without its start record: drawings of the
    // kind that cannot be drawn say so.
    orv::test::WriteFile(dir_ / "cut.cgm", cgm.substr(0, cgm.size() - 2));
    orv::test::WriteFile(dir_ / "cut.wpg", std::string("\xFFWPC\x10\0\0\0\x01\x16\x02\0\0\0\0\0\x0F\x10\0\0", 20));
    for (const char* damaged : {"cut.cgm", "cut.wpg"}) {
        Shown cut(dir_ / damaged, std::string(damaged) == "cut.cgm" ? 23 : 24);
        // Unlike the junk above, these are recognised by how they start, so the view keeps them
        // and explains itself instead of giving way to the hex view.
        EXPECT_EQ(cut.result, 1) << damaged;
        EXPECT_EQ(cut.view->Message(), "Error previewing file: the file is damaged.") << damaged;
    }
    // "Define Area Size" is asked with the screen's size; the picture is made at the answer.
    const wxSize screen = wxGetDisplaySize();
    std::optional<wxSize> answer;
    wxSize asked;
    PreviewServices services;
    // Captures answer and asked by reference, so the rows below can change the reply after the
    // window has been made with its own copy of the services.
    services.defineAreaSize = [&](wxSize initial) {
        asked = initial;
        return answer;
    };
    Shown s(dir_ / "square.cgm", 23, wxSize(600, 500), 0, services);
    ASSERT_EQ(s.result, 1);
    EXPECT_TRUE(s.view->IsCommandEnabled(kCmdCopy));
    struct Row {
        const char* name;
        std::optional<wxSize> entered;
        bool copied;
    } rows[] = {
        {"the screen's size as offered", screen, true},
        {"a typed size", wxSize(321, 123), true},
        {"a width of 0 makes nothing", wxSize(0, 200), false},
        {"cancelled", std::nullopt, false},
    };
    for (const Row& r : rows) {
        answer = r.entered;
        {
            // Empties the clipboard so that a row cannot pass on what the row before it left
            // there. The braces matter: the lock has to be released before the copy opens the
            // clipboard itself.
            wxClipboardLocker lock;
            wxTheClipboard->Clear();
        }
        EXPECT_EQ(s.view->CopyFileToClipboard(s.frame), r.copied) << r.name;
        // The offer must be the screen's size every time; a size typed in an earlier row is not
        // carried over.
        EXPECT_EQ(asked, screen) << r.name;
        if (!r.copied) continue;
        const std::string targets = ReadClipboard("TARGETS", dir_ / "targets");
        EXPECT_NE(targets.find("image/png"), std::string::npos) << r.name << targets;
        EXPECT_NE(targets.find("image/svg+xml"), std::string::npos) << r.name << targets;
        const std::string size = std::to_string(r.entered->x) + " " + std::to_string(r.entered->y);
        ASSERT_FALSE(ReadClipboard("image/png", dir_ / "clip.png").empty()) << r.name;
        EXPECT_EQ(orv::test::CaptureOut({"/usr/bin/identify", "-format", "%w %h", (dir_ / "clip.png").string()}), size)
            << r.name;
        ASSERT_FALSE(ReadClipboard("image/svg+xml", dir_ / "clip.svg").empty()) << r.name;
        // Drawn without a size on the command line, so the picture's dimensions come from the SVG
        // itself and show whether it carries the size that was entered.
        orv::test::RunOk({"/usr/bin/rsvg-convert", "-o", "svg.png", "clip.svg"}, dir_.Path());
        EXPECT_EQ(orv::test::CaptureOut({"/usr/bin/identify", "-format", "%w %h", (dir_ / "svg.png").string()}), size)
            << r.name;
        // The square fills the middle of the page, in the PNG and in the SVG.
        for (const char* file : {"clip.png", "svg.png"})
            EXPECT_EQ(orv::test::CaptureOut({"/usr/bin/convert", (dir_ / file).string(), "-gravity", "center", "-crop",
                                             "1x1+0+0", "-format", "%[fx:int(255*r)],%[fx:int(255*g)]", "info:"}),
                      "255,0")
                << r.name << " " << file;
    }
}

// The dialog itself: the offered size stands in its edits, the typed one comes back on OK, and
// Cancel gives nothing.
TEST_F(PreviewView, DefineAreaSizeDialogReturnsTheTypedSize) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "owner");
    frame->Show();
    Pump();
    struct Row {
        const char* name;
        const char* width;
        const char* height;
        int button;
        std::optional<wxSize> want;
    } rows[] = {
        {"offered size kept", nullptr, nullptr, wxID_OK, wxSize(640, 480)},
        {"typed size", "1200", "90", wxID_OK, wxSize(1200, 90)},
        {"0 is taken (it makes nothing later)", "0", "90", wxID_OK, wxSize(0, 90)},
        {"cancelled", "1200", "90", wxID_CANCEL, std::nullopt},
    };
    for (const Row& r : rows) {
        std::string offered;
        // The dialog blocks its caller, so the typing has to be queued beforehand; it runs inside
        // the dialog's own event loop. The captured locals are still alive then, because
        // DefineAreaSize returns only after the dialog has closed.
        wxTheApp->CallAfter([&] {
            auto* dlg = dynamic_cast<wxDialog*>(wxWindow::FindWindowById(3465));
            if (!dlg) return;
            auto* w = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(3422));
            auto* h = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(3423));
            if (!w || !h) return;
            offered = (w->GetValue() + "x" + h->GetValue()).ToStdString();
            // ChangeValue sets the text without sending a change event. Null strings leave the
            // offered size standing, for the row that only presses OK.
            if (r.width) w->ChangeValue(r.width), h->ChangeValue(r.height);
            // A made-up click: the event is sent to the button and travels up to the dialog like a
            // real one, so the dialog's own OK and Cancel handling is what gets tested.
            wxCommandEvent click(wxEVT_BUTTON, r.button);
            click.SetEventObject(dlg->FindWindow(r.button));
            dlg->FindWindow(r.button)->GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(DefineAreaSize(frame, wxSize(640, 480)), r.want) << r.name;
        // Read before anything was typed. An empty string here would mean that the dialog or one
        // of its edits was not found under its number.
        EXPECT_EQ(offered, "640x480") << r.name;
    }
    frame->Destroy();
    Pump();
}

// The picture of a PNG file as RGB bytes (empty when it cannot be read).
std::vector<uint8_t> PngRgb(const fs::path& file, wxSize* size = nullptr) {
    // The PNG reader has to be registered once per process; looking it up first avoids adding
    // another on each call. wxImage owns the handler from then on.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) return {};
    if (size) *size = image.GetSize();
    // Three bytes a pixel, row by row, so two pictures of the same size can be compared byte for
    // byte. The cast makes the multiplication run in size_t, not int.
    return {image.GetData(), image.GetData() + size_t(image.GetWidth()) * image.GetHeight() * 3};
}

// Polls a condition while events run and returns as soon as it holds. Only the pumped time is
// counted, so the default allows 500 checks and may take longer than 10 seconds by the clock. The
// condition is tried once more at the end, so a change during the last pump still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        Pump(20);
    }
    return done();
}

TEST_F(PreviewView, WebViewShowsPagesWithZoomAndReloadAndPlaysPictures) {
    // A page whose name holds "#", "%" and a space: it loads as its file: URI.
    const fs::path page = dir_ / "a #1 %41 b.html";
    orv::test::WriteFile(page, "<html><body><p>page text</p><img src=\"anim.gif\"></body></html>\n");
    Magick({"-delay", "10", "-size", "40x30", "xc:red", "xc:lime", "xc:blue", "-loop", "0", "anim.gif"});
    {
        Shown s(page, 501);
        ASSERT_EQ(s.result, 1);
        ASSERT_TRUE(s.view->Web());
        EXPECT_TRUE(s.view->WebShowsPage());
        const std::string uri = FileUriOf(page);
        // Waits for both: the address alone may be set while the page is still loading, and an
        // idle engine may not have started.
        EXPECT_TRUE(WaitFor([&] { return s.view->Web()->CurrentUrl() == uri && !s.view->Web()->IsBusy(); }))
            << s.view->Web()->CurrentUrl();
        EXPECT_EQ(s.view->Web()->Window()->GetSize(), s.view->GetClientSize());
        EXPECT_FALSE(s.view->IsCommandEnabled(kCmdCopy));
        // Zoom: down stops at 0, up at the engine's range.
        ASSERT_TRUE(s.view->IsCommandEnabled(kCmdDecreaseFont));
        // The step stays at 0, yet the command still counts as carried out, so pressing it at the
        // limit is no error.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.view->RunCommand(kCmdDecreaseFont));
        EXPECT_EQ(s.view->Core().Record()->fontStep, 0);
        // Three presses beyond the range must not be stored up, or as many presses the other way
        // would seem to do nothing.
        for (int i = 0; i < kBrowserZoomMax + 3; ++i) ASSERT_TRUE(s.view->RunCommand(kCmdIncreaseFont));
        EXPECT_EQ(s.view->Core().Record()->fontStep, kBrowserZoomMax);
        // Reload refreshes the page in place, with the file's new text.
        IHtmlPage* before = s.view->Web();
        orv::test::WriteFile(page, "<html><body><p>changed</p></body></html>\n");
        ASSERT_TRUE(s.view->RunCommand(kCmdReload));
        // The same page object has to survive the reload; a view that built a new one would change
        // this pointer.
        EXPECT_EQ(s.view->Web(), before);
        EXPECT_TRUE(WaitFor([&] { return !s.view->Web()->IsBusy(); }));
        EXPECT_EQ(s.view->Web()->CurrentUrl(), uri);
        Shot("web-page");
    }
    {
        // An animated picture plays at once in the view's own control, without the web engine,
        // and pauses, plays on and stops.
        Shown s(dir_ / "anim.gif", 501);
        ASSERT_EQ(s.result, 1);
        // The type code is the one the page above was opened with; the content decides, and a GIF
        // gets no web page at all.
        EXPECT_FALSE(s.view->Web());
        EXPECT_TRUE(s.view->PictureAnimationPlaying());
        EXPECT_FALSE(s.view->IsCommandEnabled(kCmdIncreaseFont));
        EXPECT_FALSE(s.view->IsCommandEnabled(kCmdDecreaseFont));
        EXPECT_TRUE(s.view->IsCommandEnabled(kCmdCopy));
        EXPECT_FALSE(s.view->IsCommandEnabled(kCmdPlay));
        // Pausing and stopping differ in what they leave open: a paused picture can still be
        // stopped, a stopped one can only be played again.
        ASSERT_TRUE(s.view->RunCommand(kCmdPause));
        EXPECT_FALSE(s.view->PictureAnimationPlaying());
        EXPECT_FALSE(s.view->IsCommandEnabled(kCmdPause));
        EXPECT_TRUE(s.view->IsCommandEnabled(kCmdStop));
        ASSERT_TRUE(s.view->RunCommand(kCmdPlay));
        EXPECT_TRUE(s.view->PictureAnimationPlaying());
        ASSERT_TRUE(s.view->RunCommand(kCmdStop));
        EXPECT_FALSE(s.view->PictureAnimationPlaying());
        EXPECT_FALSE(s.view->IsCommandEnabled(kCmdStop));
        EXPECT_TRUE(s.view->IsCommandEnabled(kCmdPlay));
        // Reload shows the picture again from the start, playing.
        ASSERT_TRUE(s.view->RunCommand(kCmdReload));
        EXPECT_TRUE(s.view->PictureAnimationPlaying());
        Shot("gif");
    }
    // Files the web view does not show go to the hex view: an AOL ART picture, a spreadsheet.
    orv::test::WriteFile(dir_ / "x.art", std::string("JG\x04\x0e\0\0\0\0", 8) + std::string(100, '\x55'));
    orv::test::WriteFile(dir_ / "x.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(500, '\0'));
    EXPECT_EQ(Shown(dir_ / "x.art", 501).result, 0);
    EXPECT_EQ(Shown(dir_ / "x.xls", 501).result, 0);
}

// Checks copied frames against pictures made by other decoders. Frames are entered counting from
// 1, while the reference tools count from 0, so each reference lies one below the number entered.
TEST_F(PreviewView, CopyTakesTheEnteredFrameOfAnAnimation) {
    if (!orv::test::HaveTool("/usr/bin/xclip") || !orv::test::HaveTool("/usr/bin/ffmpeg") ||
        !orv::test::HaveTool("/usr/bin/gst-launch-1.0"))
        ORV_SKIP_MISSING() << "xclip, ffmpeg or gstreamer1.0-tools";
    std::optional<int> answer;
    int asked = -1;
    PreviewServices services;
    services.enterFrame = [&](int initial) {
        asked = initial;
        return answer;
    };
    // A GIF whose later frames cover only part of the screen: the copy is the whole picture as
    // it shows at that frame, as ImageMagick coalesces it.
    Magick({"-dispose", "none",  "-delay",    "10",    "-page", "40x30+0+0", "-size", "40x30",
            "xc:red",   "-page", "+5+5",      "-size", "10x10", "xc:blue",   "-page", "+20+10",
            "-size",    "8x8",   "xc:yellow", "-loop", "0",     "p.gif"});
    // Coalescing writes each frame as the full picture seen at that moment, as c-0.png, c-1.png
    // and c-2.png; frame 3 is therefore compared with c-2.png.
    Magick({"p.gif", "-coalesce", "c-%d.png"});
    orv::test::RunOk({"/usr/bin/python3", (orv::test::SourceDir() / "tools/make-flic.py").string(), "a.flc"},
                     dir_.Path());
    // The filter counts from 0, so n = 4 picks the fifth frame. The comma is escaped because a
    // bare one would end the filter.
    orv::test::RunOk({"/usr/bin/ffmpeg", "-v", "error", "-i", "a.flc", "-vf", "select=eq(n\\,4)", "-frames:v", "1",
                      "-pix_fmt", "rgb24", "-y", "f5.png"},
                     dir_.Path());
    struct Row {
        const char* name;
        fs::path file;
        uint16_t code;
        int askedWith;  // the frame count
        std::optional<int> entered;
        fs::path reference;  // empty: nothing is copied
    } rows[] = {
        {"GIF frame 3", dir_ / "p.gif", 501, 3, 3, dir_ / "c-2.png"},
        {"GIF frame 0 is the first", dir_ / "p.gif", 501, 3, 0, dir_ / "c-0.png"},
        {"GIF past the last frame", dir_ / "p.gif", 501, 3, 4, {}},
        {"FLC frame 5", dir_ / "a.flc", 101, 12, 5, dir_ / "f5.png"},
        {"FLC past the last frame", dir_ / "a.flc", 101, 12, 13, {}},
        {"FLC cancelled", dir_ / "a.flc", 101, 12, std::nullopt, {}},
    };
    for (const Row& r : rows) {
        answer = r.entered;
        // -1 cannot be a frame count, so it shows if the question was never put.
        asked = -1;
        Shown s(r.file, r.code, wxSize(300, 200), 0, services);
        ASSERT_EQ(s.result, 1) << r.name;
        ASSERT_TRUE(s.view->IsCommandEnabled(kCmdCopy)) << r.name;
        EXPECT_EQ(s.view->CopyFileToClipboard(s.frame), !r.reference.empty()) << r.name;
        EXPECT_EQ(asked, r.askedWith) << r.name;
        if (r.reference.empty()) continue;
        ASSERT_FALSE(ReadClipboard("image/png", dir_ / "clip.png").empty()) << r.name;
        wxSize got, want;
        const std::vector<uint8_t> copied = PngRgb(dir_ / "clip.png", &got), expected = PngRgb(r.reference, &want);
        ASSERT_EQ(got, want) << r.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of pixel bytes.
        EXPECT_TRUE(copied == expected) << r.name;
    }

    // A video: frame 8 after an accurate seek, as ffmpeg decodes it (two JPEG decoders agree
    // within a little; the moving ball's neighbouring frames do not).
    orv::test::RunOk({"/usr/bin/gst-launch-1.0", "-q", "videotestsrc", "pattern=ball", "num-buffers=20", "!",
                      "video/x-raw,width=64,height=48,framerate=10/1", "!", "jpegenc", "quality=95", "!", "avimux", "!",
                      "filesink", "location=ball.avi"},
                     dir_.Path());
    // Writes frame 8 and its two neighbours, v7.png to v9.png, again taking 1 off for the filter's
    // count.
    for (int n : {7, 8, 9})
        orv::test::RunOk(
            {"/usr/bin/ffmpeg", "-v", "error", "-i", "ball.avi", "-vf", "select=eq(n\\," + std::to_string(n - 1) + ")",
             "-frames:v", "1", "-pix_fmt", "rgb24", "-y", "v" + std::to_string(n) + ".png"},
            dir_.Path());
    answer = 8;
    Shown s(dir_ / "ball.avi", 500, wxSize(300, 200), 0, services);
    ASSERT_EQ(s.result, 1);
    ASSERT_TRUE(s.view->IsCommandEnabled(kCmdCopy));
    ASSERT_TRUE(s.view->CopyFileToClipboard(s.frame));
    EXPECT_EQ(asked, 20) << "asked with the stream's frame count";
    ASSERT_FALSE(ReadClipboard("image/png", dir_ / "clip.png").empty());
    const std::vector<uint8_t> copied = PngRgb(dir_ / "clip.png");
    // The mean difference per colour byte, from 0 for equal pictures to 255. A missing picture or
    // one of another size gives a huge value, so it cannot pass for a match.
    auto difference = [&](int n) {
        const std::vector<uint8_t> ref = PngRgb(dir_ / ("v" + std::to_string(n) + ".png"));
        if (ref.size() != copied.size() || ref.empty()) return 1e9;
        double sum = 0;
        for (size_t i = 0; i < ref.size(); ++i) sum += std::abs(int(ref[i]) - int(copied[i]));
        return sum / double(ref.size());
    };
    // A small difference alone would not prove the right frame, since neighbours look much alike;
    // frame 8 must also be closer than both 7 and 9.
    EXPECT_LT(difference(8), 3.0);
    EXPECT_LT(difference(8), difference(7));
    EXPECT_LT(difference(8), difference(9));
}

// Through the gate for pixels: a GIF of 50,000 frames plays at once (its frames decoded as they
// show, the first 2000 of them) and its Copy asks for a frame among those. The frame a Copy or a
// print takes is composed in a child whose address space may grow by 512 MB; the window plays in
// this process (a child may not speak to the display this process speaks to), its live heap
// no larger for it than a few frames.
TEST_F(PreviewView, HugeAnimationsPlayAndCopyWithinBounds) {
    orv::test::WriteFile(dir_ / "frames.gif", orv::test::huge::ManyFrameGif());
    const orv::test::BoundedRun run = orv::test::RunBounded(
        [&] {
            int count = 0;
            const std::optional<RgbaImage> last = GifFramePicture(dir_ / "frames.gif", 2000, &count);
            // Frame 2000 is the last within the limit and must come out whole at 16 x 16, while
            // 2001 gives nothing, although the file itself holds far more frames.
            return count == int(img::kMaxAnimationFrames) && last && last->width == 16 && last->height == 16 &&
                   !GifFramePicture(dir_ / "frames.gif", 2001, nullptr);
        },
        10, 512);
    EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
    EXPECT_LT(run.seconds, 3);
    EXPECT_LT(run.growthKb, 64 * 1024);

    int asked = -1;
    PreviewServices services;
    // Answers with the count it was offered, so the copy takes the last frame allowed, the one
    // with the most frames to be composed before it.
    services.enterFrame = [&](int count) {
        asked = count;
        return std::optional<int>(count);
    };
    // Measured before the window exists and again after the copy while it still plays, so the 64
    // MB limit covers both together.
    const long before = orv::test::LiveHeapKb();
    Shown s(dir_ / "frames.gif", 501, wxSize(300, 200), 0, services);
    ASSERT_EQ(s.result, 1);
    EXPECT_TRUE(s.view->PictureAnimationPlaying());
    EXPECT_TRUE(s.view->CopyFileToClipboard(s.frame));
    EXPECT_EQ(asked, int(img::kMaxAnimationFrames));
    EXPECT_LT(orv::test::LiveHeapKb() - before, 64 * 1024);
}

// Viewer plug-ins with a window of their own (codes 50-79), built here against GTK from the user's
// plug-in folder: a good one shows the file's name in its label inside the view and is destroyed
// with the view; faulty ones give 464 (the hex view takes the file) and are asked nothing more.
TEST_F(PreviewView, PluginWindowsShowTheFileAndFaultyOnesGiveWay) {
    if (!orv::test::HaveTool("/usr/bin/cc") || !orv::test::HaveTool("/usr/bin/pkg-config"))
        ORV_SKIP_MISSING() << "a C compiler and pkg-config";
    const fs::path config = dir_ / "config", folder = config / "Kestrane" / "Orvella" / "plugins";
    fs::create_directories(folder);
    // Sets mode 0750 whatever the umask was, so that neither the group nor others can write to the
    // folder the plug-ins are loaded from.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Markers beside the viewed file tell which entry points ran.
    const std::string common = R"(#include <gtk/gtk.h>
#include <stdio.h>
static char viewed[4096];
static void mark(const char* what) {
  char p[4200]; snprintf(p, sizeof p, "%s.%s", viewed, what); FILE* f = fopen(p, "w"); if (f) fclose(f); }
void* ViewMgrCreate(void* parent, int x, int y, int w, int h, int one, unsigned long style) {
  if (one != 1 || CREATE_FAILS) return 0;
  GtkWidget* label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(parent), label);
  gtk_widget_show(label);
  return label; }
void ViewMgrDestroy(void* v) { mark("destroyed"); gtk_widget_destroy(GTK_WIDGET(v)); }
#if HAS_VIEW
int ViewFile(void* v, const char* path) {
  snprintf(viewed, sizeof viewed, "%s", path); mark("viewed");
  gtk_label_set_text(GTK_LABEL(v), path); return VIEW_RESULT; }
#endif
)";
    // Puts the defines in front of the shared source and compiles the result into the plug-in
    // folder. CREATE_FAILS, HAS_VIEW and VIEW_RESULT choose the fault, so the plug-ins differ in
    // nothing else. Returns whether the compiler succeeded.
    auto build = [&](const std::string& name, const std::string& defines) {
        orv::test::WriteFile(dir_ / (name + ".c"), defines + common);
        return std::system(("/usr/bin/cc -shared -fPIC -o '" + (folder / name).string() + "' '" +
                            (dir_ / (name + ".c")).string() + "' $(/usr/bin/pkg-config --cflags --libs gtk+-3.0)")
                               .c_str()) == 0;
    };
    const std::string good = "#define CREATE_FAILS 0\n#define HAS_VIEW 1\n#define VIEW_RESULT 1\n";
    ASSERT_TRUE(build("window.so", good));
    ASSERT_TRUE(build("zero.so", "#define CREATE_FAILS 1\n#define HAS_VIEW 1\n#define VIEW_RESULT 1\n"));
    ASSERT_TRUE(build("refuses.so", "#define CREATE_FAILS 0\n#define HAS_VIEW 1\n#define VIEW_RESULT 0\n"));
    ASSERT_TRUE(build("noview.so", "#define CREATE_FAILS 0\n#define HAS_VIEW 0\n"));
    orv::test::WriteFile(folder / "plugins.ini",
                         "55=window.so\n56=zero.so\n57=refuses.so\n58=noview.so\n59=missing.so\n59=window.so\n");
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // Copied because the pointer from getenv may no longer be valid once the variable is changed;
    // afterwards before serves only to tell whether it was set at all.
    const std::string kept = before ? before : "";
    // Leads the search for the user's plug-in folder into the scratch folder, so it has to be set
    // before the first window below opens.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct Row {
        const char* name;
        uint16_t code;
        bool shown, viewed, destroyed;
    } rows[] = {
        {"a window plug-in shows the file", 55, true, true, true},
        {"ViewMgrCreate giving 0: never asked to view, never destroyed", 56, false, false, false},
        {"a refused file: its viewer is destroyed", 57, false, true, true},
        {"no ViewFile entry", 58, false, false, false},
        {"two rows for one code: only the first (a missing library) is tried", 59, false, false, false},
        {"no row for the code", 60, false, false, false},
    };
    for (const Row& r : rows) {
        const fs::path file = dir_ / (std::string("f") + std::to_string(r.code) + ".xyz");
        orv::test::WriteFile(file, "anything");
        {
            // The inner scope closes the window before the markers are checked, since a viewer
            // that worked is destroyed only together with its view.
            Shown s(file, r.code, wxSize(400, 300));
            EXPECT_EQ(s.result, r.shown ? 1 : 0) << r.name;
            // A plug-in that failed must leave no host window behind, not even an empty one.
            EXPECT_EQ(s.view->PluginHost() != nullptr, r.shown) << r.name;
            if (r.shown) {
                Shot("plugin-window");
                EXPECT_EQ(s.view->Core().Record()->viewerKind, PreviewViewerKind::PluginWindow);
                EXPECT_EQ(s.view->PluginHost()->GetSize(), s.view->GetClientSize());
                EXPECT_FALSE(fs::exists(file.string() + ".destroyed")) << r.name;
                // Resizes the frame from outside; the plug-in's host has to be laid out again with
                // the view and not keep the size it was created with.
                s.frame->SetSize(wxSize(500, 360));
                Pump(200);
                EXPECT_EQ(s.view->PluginHost()->GetSize(), s.view->GetClientSize()) << "it follows the view";
            }
        }
        EXPECT_EQ(fs::exists(file.string() + ".viewed"), r.viewed) << r.name;
        EXPECT_EQ(fs::exists(file.string() + ".destroyed"), r.destroyed) << r.name;
    }
    if (before)
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// The print service is given only a path and a page set, not a frame. The chosen frame is left
// aside under the file's path and fetched by the print job with TakeChosenPrintFrame, so the test
// checks both halves of that handover.
TEST_F(PreviewView, PrintOfAnAnimationAsksForTheFrameTheJobTakes) {
    orv::test::RunOk({"/usr/bin/python3", (orv::test::SourceDir() / "tools/make-flic.py").string(), "a.flc"},
                     dir_.Path());
    Magick({"-delay", "10", "-size", "40x30", "xc:red", "xc:lime", "xc:blue", "-loop", "0", "p.gif"});
    std::optional<int> answer;
    int asked = -1;
    std::vector<std::pair<std::string, int>> printed;
    PreviewServices services;
    services.enterFrame = [&](int initial) {
        asked = initial;
        return answer;
    };
    // Records the request in place of printing, which lets the test play the print job itself.
    services.print = [&](const std::string& path, int pageSet) { printed.emplace_back(path, pageSet); };
    struct Row {
        const char* name;
        fs::path file;
        uint16_t code;
        std::optional<int> entered;
        int askedWith;                // the frame count
        std::optional<int> jobTakes;  // the frame left for the print job; nothing: no print
    } rows[] = {
        {"FLC, Cancel in Enter Frame", dir_ / "a.flc", 101, std::nullopt, 12, std::nullopt},
        {"FLC frame 4", dir_ / "a.flc", 101, 4, 12, 4},
        {"animated GIF, Cancel in Enter Frame", dir_ / "p.gif", 501, std::nullopt, 3, std::nullopt},
        {"animated GIF frame 2", dir_ / "p.gif", 501, 2, 3, 2},
        {"animated GIF past its last frame", dir_ / "p.gif", 501, 4, 3, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        printed.clear();
        answer = r.entered;
        asked = -1;
        Shown s(r.file, r.code, wxSize(300, 200), 0, services);
        ASSERT_EQ(s.result, 1);
        ASSERT_TRUE(s.view->IsCommandEnabled(kCmdPrint));
        // The command counts as handled even when the question is cancelled or the frame does not
        // exist; whether anything is printed shows in the list alone.
        ASSERT_TRUE(s.view->RunCommand(kCmdPrint));
        EXPECT_EQ(asked, r.askedWith);
        if (!r.jobTakes) {
            EXPECT_TRUE(printed.empty()) << "nothing printed";
            // A frame left behind by a refused print would be taken by the next print of the same
            // file.
            EXPECT_EQ(TakeChosenPrintFrame(r.file), std::nullopt) << "no frame left for a later print";
            continue;
        }
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0], std::pair(r.file.string(), 2)) << "the General and Image pages";
        EXPECT_EQ(TakeChosenPrintFrame(r.file), r.jobTakes) << "the print job's picture";
    }
}

// An empty PDF or PostScript file says so in the window; no page is rendered.
TEST_F(PreviewView, AnEmptyPageFileSaysSo) {
    for (const char* name : {"empty.pdf", "empty.ps"}) {
        orv::test::WriteFile(dir_ / name, "");
        Shown s(dir_ / name, 29);
        EXPECT_EQ(s.result, 1) << name;
        // Rendering ends on its own time, so the message is checked only once it is over, with 20
        // seconds as the limit.
        const auto end = wxGetLocalTimeMillis() + 20000;
        while (s.view->PageRendering() && wxGetLocalTimeMillis() < end) Pump(50);
        EXPECT_EQ(s.view->Message(), "Error previewing file: the file is empty.") << name;
        EXPECT_FALSE(s.view->Page().IsOk()) << name;
    }
}

TEST_F(PreviewView, StopEndsTheLoadOfAPageThatNeverComes) {
    // A valid program that never reaches showpage, so its rendering cannot finish by itself.
    orv::test::WriteFile(dir_ / "loop.ps", "%!PS\n{} loop\n");
    orv::test::WriteFile(dir_ / "page.ps", "%!PS\n0 0 moveto 100 100 lineto stroke showpage\n");
    EXPECT_FALSE(AnyPreviewLoading());
    {
        // One page is finished first, so that the stop can be shown to end only what is still
        // loading and to leave a completed window alone.
        Shown done(dir_ / "page.ps", 29);
        const auto end = wxGetLocalTimeMillis() + 20000;
        while (done.view->PageRendering() && wxGetLocalTimeMillis() < end) Pump(50);
        EXPECT_TRUE(done.view->Page().IsOk());
        EXPECT_FALSE(AnyPreviewLoading());

        Shown looping(dir_ / "loop.ps", 29);
        EXPECT_TRUE(AnyPreviewLoading());
        const auto before = std::chrono::steady_clock::now();
        // No events are run between this call and the checks after it, so loading must already be
        // over when the call returns and not at some later turn of the main loop.
        StopPreviewLoading();
        // (The file loops for ever: any end is the stop's; the margin is for a busy machine.)
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
        EXPECT_FALSE(AnyPreviewLoading());
        EXPECT_FALSE(looping.view->Page().IsOk());
        EXPECT_TRUE(done.view->Page().IsOk()) << "the finished page stays";
    }
    // Closing both windows must leave nothing counted as loading, or later tests would start with
    // a false answer.
    EXPECT_FALSE(AnyPreviewLoading());
}

}  // namespace
