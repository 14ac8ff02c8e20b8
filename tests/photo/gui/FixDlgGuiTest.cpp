// The Fix dialog in real windows, driven through a test owner by the events its controls get
// from the toolkit (text changes, spin clicks, pointer presses, moves and releases on the bars,
// button presses, Escape): fields, spins, marker drags on both bars, channel switch, Auto, Reset,
// Save All, Escape, the remembered position, scripts, and the options dialogs. Events are sent to
// the controls rather than through the X pointer, so that test windows of other programs on the
// shared display cannot take them. With ORV_FIX_SHOTS set to a folder the test leaves
// screenshots of the dialog there.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/gui/HelpPages.h"
#include "imaging/LoadDispatch.h"
#include "photo/ImageDocumentModel.h"
#include "photo/LevelsFile.h"
#include "photo/gui/FixDlg.h"
#include "photo/gui/FixDlgWindow.h"
#include "photo/gui/ImageOptionsDlgs.h"
#include "photo/gui/ImagePreviewWnd.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/photo/AdjustTestSupport.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"
#include "ui/NumEdit.h"

namespace {

template <class Pred>
bool WaitFor(Pred done, int ms = 5000) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (wxGetLocalTimeMillis() < end) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(2);
    }
    return done();
}

void Settle() {
    int passes = 0;
    WaitFor([&] { return ++passes > 30; });
}

// The run's side: what it was told, in order.
struct TestOwner : photo::IFixOwner {
    std::vector<std::string> log;
    std::function<void()> onSaveAll;
    void MarkSaveAll() override {
        log.push_back("save all");
        if (onSaveAll) onSaveAll();
    }
    void FixEnded(int code) override { log.push_back("ended " + std::to_string(code)); }
};

class FixDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
        plat::SetAppProfile(std::make_unique<plat::Profile>());
        path = dir / "plasma.png";
        ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "500x400", "-seed", "11", "plasma:orange-teal",
                                    "-depth", "8", "PNG24:" + path.string()}));
        ASSERT_TRUE(doc.Open(path, img::kTypePng));
        before = orv::test::PictureBytes(doc.Image());
        frame = new wxFrame(nullptr, wxID_ANY, "Image Manager", wxPoint(0, 0), wxSize(300, 200));
        frame->Show();
    }
    void TearDown() override {
        owner.CloseFixDialog();
        if (frame) frame->Destroy();
        Settle();
    }
    photo::CFixDlg* Open() {
        photo::OpenFixDialog(frame, doc, owner);
        photo::CFixDlg* d = owner.FixDialog();
        if (d) WaitFor([&] { return d->IsShownOnScreen() && d->GetScreenRect().width > 100; });
        Settle();
        return d;
    }
    void Mouse(wxWindow* w, wxEventType type, wxPoint at, bool down) {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        e.SetPosition(at);
        e.m_leftDown = down;
        w->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    // Press at `from`, move through the middle to `to`, release there.
    void Drag(wxWindow* w, wxPoint from, wxPoint to) {
        Mouse(w, wxEVT_LEFT_DOWN, from, true);
        Mouse(w, wxEVT_MOTION, (from + to) / 2, true);
        Mouse(w, wxEVT_MOTION, to, true);
        Mouse(w, wxEVT_LEFT_UP, to, false);
    }
    void Press(wxWindow* button) {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    // One click on a spin button's arrow (+1 up, -1 down) as the toolkit reports it.
    void Spin(wxSpinButton* spin, int direction) {
        wxSpinEvent e(wxEVT_SPIN, spin->GetId());
        e.SetEventObject(spin);
        e.SetPosition(spin->GetValue() + direction);
        spin->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    // Replaces a field's text keystroke by keystroke (each one a change the field checks).
    void Type(wxTextCtrl* field, const std::string& text) {
        field->SetFocus();
        field->SelectAll();
        for (char c : text) {
            field->WriteText(wxString(c));
            Settle();
        }
    }
    // The focus leaves a field, as a Tab or a click elsewhere takes it.
    void Leave(wxWindow* field) {
        wxFocusEvent e(wxEVT_KILL_FOCUS, field->GetId());
        e.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(e);
        Settle();
    }
    void Shot(wxWindow* w, const std::string& name) {
        const char* folder = std::getenv("ORV_FIX_SHOTS");
        if (!folder || !*folder) return;
        const wxRect r = w->GetScreenRect();
        wxBitmap bitmap(r.width, r.height);
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString::FromUTF8((std::filesystem::path(folder) / (name + ".png")).string()),
                        wxBITMAP_TYPE_PNG);
    }
    bool PreviewShows(photo::CFixDlg* d) {
        // The preview paints the picture as it is now.
        const wxImage painted = d->Preview()->PaintedImage();
        int w = painted.GetWidth(), h = painted.GetHeight();
        const std::vector<uint8_t> rgb = photo::PreviewPixels(doc.Image(), 0, 0, w, h);
        return w > 0 && h > 0 && std::equal(rgb.begin(), rgb.begin() + w * 3, painted.GetData());
    }

    orv::test::ScratchDir dir;
    orv::test::RecordingNotifierScope notes;
    std::filesystem::path path;
    photo::ImageDocumentModel doc;
    std::string before;
    wxFrame* frame = nullptr;
    TestOwner owner;
};

TEST_F(FixDialogTest, EditsByPointerAndKeysThenSaveAllMarksTheOwnerFirst) {
    photo::CFixDlg* d = Open();
    ASSERT_NE(d, nullptr);
    photo::LevelsTool& tool = d->Tool();
    EXPECT_EQ(d->ChannelList()->GetCount(), 4u);
    Shot(d, "fix-opened");

    // Typed fields: the black point, then a gamma with a decimal comma; a letter is taken back.
    Type(d->Field(0), "40");
    ASSERT_TRUE(WaitFor([&] { return tool.Current().lowInput == 40; })) << d->Field(0)->GetValue();
    Type(d->GammaEdit(), "0");
    EXPECT_EQ(d->GammaEdit()->GetValue(), "1") << "0 is below the gamma's range";
    Type(d->GammaEdit(), "2,5");
    ASSERT_TRUE(WaitFor([&] { return tool.Current().gamma == 2.5; })) << d->GammaEdit()->GetValue();
    d->GammaEdit()->SetInsertionPointEnd();
    d->GammaEdit()->WriteText("x");
    Settle();
    EXPECT_EQ(d->GammaEdit()->GetValue(), "2.5");
    EXPECT_DOUBLE_EQ(tool.Current().gamma, 2.5);
    // The typed values reached the picture and the preview.
    EXPECT_NE(orv::test::PictureBytes(doc.Image()), before);
    EXPECT_TRUE(PreviewShows(d));

    // Three clicks on the gamma spin's upper arrow; the integer spins step their fields.
    for (int i = 0; i < 3; ++i) Spin(d->GammaSpin(), +1);
    ASSERT_TRUE(WaitFor([&] { return std::abs(tool.Current().gamma - 2.8) < 1e-6; })) << tool.Current().gamma;
    EXPECT_EQ(d->GammaEdit()->GetValue(), "2.8");
    Spin(d->FieldSpin(0), +1);
    EXPECT_EQ(tool.Current().lowInput, 41);
    EXPECT_EQ(d->Field(0)->GetValue(), "41");

    // The white marker of the input bar dragged left; the output's black marker right.
    photo::LevelsBarWindow* in = d->InputBar();
    Drag(in, wxPoint(257, 20), wxPoint(201, 20));
    EXPECT_EQ(tool.Current().highInput, 199);
    EXPECT_EQ(d->Field(1)->GetValue(), "199");
    Drag(d->OutputBar(), wxPoint(1, 20), wxPoint(51, 20));
    EXPECT_EQ(tool.Current().lowOutput, 49);
    EXPECT_EQ(d->Field(2)->GetValue(), "49");
    // The bar shows the markers where they are now: the white one at 200.
    const wxImage bar = in->PaintedImage();
    EXPECT_EQ(bar.GetRed(1 + photo::LevelsMarkerPosition(199), 22), 255);
    EXPECT_EQ(bar.GetRed(1 + 100, 22), bar.GetRed(1 + 100, 26)) << "no marker in between";
    Shot(d, "fix-dragged");

    // Another channel shows its own values; Auto and Reset by their buttons.
    d->ChannelList()->SetSelection(1);
    wxCommandEvent choice(wxEVT_CHOICE, d->ChannelList()->GetId());
    choice.SetEventObject(d->ChannelList());
    choice.SetInt(1);
    d->ChannelList()->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(tool.Channel(), 1);
    EXPECT_EQ(d->Field(0)->GetValue(), "0");
    EXPECT_EQ(plat::AppProfile().GetInt("levels", "channel", -1), 1);
    Press(XRCCTRL(*d, "IDC_FIX_AUTO", wxButton));
    ASSERT_TRUE(WaitFor([&] { return tool.Settings()[1].lowInput > 0; }));
    EXPECT_EQ(tool.Settings()[0], photo::LevelsChannel{}) << "Auto puts the value channel back";
    Press(XRCCTRL(*d, "IDC_FIX_RESET", wxButton));
    ASSERT_TRUE(WaitFor([&] { return tool.Settings()[1] == photo::LevelsChannel{}; }));
    Type(d->Field(3), "300");
    Leave(d->Field(3));
    ASSERT_TRUE(WaitFor([&] { return d->Field(3)->GetValue() == "255"; })) << d->Field(3)->GetValue();
    Type(d->Field(1), "90");
    ASSERT_TRUE(WaitFor([&] { return tool.Current().highInput == 90; }));
    const photo::LevelsSettings saved = tool.Settings();

    // Save All: the owner hears it before the picture is saved.
    bool savedBeforeMark = true;
    owner.onSaveAll = [&] { savedBeforeMark = doc.History().UndoEntries() != 0; };
    Press(XRCCTRL(*d, "IDC_FIX_SAVE_ALL", wxButton));
    ASSERT_TRUE(WaitFor([&] { return !owner.log.empty() && owner.log.back() == "ended 99"; }));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"save all", "ended 99"}));
    EXPECT_FALSE(savedBeforeMark);
    EXPECT_FALSE(owner.FixDialogOpen());
    EXPECT_EQ(doc.History().UndoEntries(), 1u);
    EXPECT_EQ(doc.History().UndoText(), "Level");
    // The picture holds exactly the settings shown when saving.
    photo::ImageDocumentModel fresh;
    ASSERT_TRUE(fresh.Open(path, img::kTypePng));
    photo::LookupTable table;
    photo::MakeLevelsTable(table, saved, 3);
    img::CDibImage& pic = fresh.Image();
    for (int y = 0; y < pic.GetHeight(); ++y)
        for (int x = 0; x < pic.GetWidth() * 3; ++x) {
            uint8_t* p = pic.GetPixelAddress(0, y) + x;
            *p = table.Table(x % 3)[*p];
        }
    EXPECT_EQ(orv::test::PictureBytes(doc.Image()), orv::test::PictureBytes(pic));
}

TEST_F(FixDialogTest, TypedLevelsKeepTheirTextUntilTheFieldIsLeft) {
    photo::CFixDlg* d = Open();
    ASSERT_NE(d, nullptr);
    photo::LevelsTool& tool = d->Tool();
    Type(d->Field(0), "60");
    Leave(d->Field(0));
    ASSERT_EQ(tool.Current().lowInput, 60);
    // "1" and "18" lie below the black point on the way to 180: the field keeps every keystroke.
    Type(d->Field(1), "180");
    EXPECT_EQ(d->Field(1)->GetValue(), "180");
    EXPECT_EQ(tool.Current().highInput, 180);
    Leave(d->Field(1));
    EXPECT_EQ(d->Field(1)->GetValue(), "180");
    // A white point below the black one stays as typed until the field is left, then shows the
    // black point, which the tool took; an empty field shows the value in force.
    Type(d->Field(1), "30");
    EXPECT_EQ(d->Field(1)->GetValue(), "30");
    Leave(d->Field(1));
    EXPECT_EQ(d->Field(1)->GetValue(), "60");
    EXPECT_EQ(tool.Current().highInput, 60);
    d->Field(2)->SetFocus();
    d->Field(2)->Remove(0, d->Field(2)->GetLastPosition());
    Settle();
    Leave(d->Field(2));
    EXPECT_EQ(d->Field(2)->GetValue(), "0");
}

TEST_F(FixDialogTest, EscapeCancelsAndThePositionIsRemembered) {
    photo::CFixDlg* d = Open();
    ASSERT_NE(d, nullptr);
    d->Move(wxPoint(220, 160));
    ASSERT_TRUE(WaitFor([&] { return plat::AppProfile().GetInt("level", "x", 0) != 0; }));
    const wxPoint stored(plat::AppProfile().GetInt("level", "x", 0), plat::AppProfile().GetInt("level", "y", 0));
    EXPECT_EQ(stored, d->GetPosition());
    d->Tool().SetLowInput(80);
    Settle();
    EXPECT_NE(orv::test::PictureBytes(doc.Image()), before);
    // A text window taking the focus while the dialog waits does not end it.
    auto* other = new wxFrame(nullptr, wxID_ANY, "notes", wxPoint(600, 0), wxSize(200, 100));
    auto* text = new wxTextCtrl(other, wxID_ANY);
    other->Show();
    other->Raise();
    text->SetFocus();
    text->WriteText("abc");
    Settle();
    EXPECT_TRUE(owner.FixDialogOpen());
    EXPECT_TRUE(owner.log.empty());
    other->Destroy();
    Settle();

    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(d->Field(0));
    d->Field(0)->GetEventHandler()->ProcessEvent(escape);
    ASSERT_TRUE(WaitFor([&] { return !owner.log.empty(); }));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"ended 98"}));
    EXPECT_EQ(orv::test::PictureBytes(doc.Image()), before);
    EXPECT_EQ(doc.History().UndoEntries(), 0u);

    // The next picture's dialog opens where the last one was.
    photo::CFixDlg* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetPosition(), stored);
}

TEST_F(FixDialogTest, ClosingTheMainWindowWhileItWaitsStopsTheRunWithThePixelsBack) {
    photo::CFixDlg* d = Open();
    ASSERT_NE(d, nullptr);
    d->Tool().SetHighInput(100);
    d->Tool().RenderPreview();
    frame->Destroy();
    frame = nullptr;
    Settle();
    EXPECT_FALSE(owner.FixDialogOpen());
    EXPECT_EQ(owner.log, (std::vector<std::string>{"ended 98"}));
    EXPECT_EQ(orv::test::PictureBytes(doc.Image()), before);
    EXPECT_EQ(doc.History().UndoEntries(), 0u);
}

TEST_F(FixDialogTest, ScriptsSaveAndLoadAndADamagedOneChangesNothing) {
    photo::CFixDlg* d = Open();
    ASSERT_NE(d, nullptr);
    photo::LevelsTool& tool = d->Tool();
    tool.SetChannel(2);
    tool.SetLowInput(12);
    tool.SetGamma(1.25);
    tool.SetHighOutput(230);
    const photo::LevelsSettings wanted = tool.Settings();
    const auto script = dir / "mine.lev";
    ASSERT_TRUE(d->SaveScript(wxString::FromUTF8(script.string())));
    tool.Reset();
    ASSERT_TRUE(d->LoadScript(wxString::FromUTF8(script.string())));
    EXPECT_EQ(tool.Settings(), wanted);
    EXPECT_EQ(d->GammaEdit()->GetValue(), "1.25");
    orv::test::WriteFile(dir / "bad.lev", "[LEVEL]\n0 255 0 255 1.0\nbroken\n");
    EXPECT_FALSE(d->LoadScript(wxString::FromUTF8((dir / "bad.lev").string())));
    EXPECT_EQ(tool.Settings(), wanted);
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0], "Error in reading file " + (dir / "bad.lev").string());
}

// Save in the script box: a name with a wildcard (the chooser's filter typed into its name) is
// no file name; the chooser asks again, and the name given then gets the script.
TEST_F(FixDialogTest, ScriptSaveTakesNoWildcardForAName) {
    photo::CFixDlg* d = Open();
    ASSERT_NE(d, nullptr);
    d->Tool().SetLowInput(20);
    const photo::LevelsSettings wanted = d->Tool().Settings();
    orv::test::AnswerFileChoosers answers({dir / "*.lev", dir / "a?.lev", dir / "lev*", dir / "mine"});
    wxCommandEvent click(wxEVT_BUTTON, XRCID("IDC_FIX_SAVE_SCRIPT"));
    click.SetEventObject(d->FindWindow(XRCID("IDC_FIX_SAVE_SCRIPT")));
    d->FindWindow(XRCID("IDC_FIX_SAVE_SCRIPT"))->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(answers.Shown(), 4);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find_first_of("*?"), std::string::npos) << entry.path();
    d->Tool().Reset();
    ASSERT_TRUE(d->LoadScript(wxString::FromUTF8((dir / "mine.lev").string())));
    EXPECT_EQ(d->Tool().Settings(), wanted);
}

TEST_F(FixDialogTest, MaskedTinyAndHugePicturesOpenAndPreview) {
    auto convert = [this](std::vector<std::string> args, uint16_t type) {
        return [this, args, type](photo::ImageDocumentModel& picture) {
            const std::string out = (dir / "made").string();
            std::vector<std::string> argv{"/usr/bin/convert"};
            argv.insert(argv.end(), args.begin(), args.end() - 1);
            argv.push_back(args.back() + out);
            return orv::test::Run(argv) && picture.Open(out, type);
        };
    };
    struct Row {
        const char* name;
        std::function<bool(photo::ImageDocumentModel&)> make;
        unsigned channels;
        wxSize preview;
    } rows[] = {
        {"RGBA",
         convert({"-size", "30x20", "gradient:red-blue", "(", "-size", "30x20", "gradient:", ")", "-alpha", "off",
                  "-compose", "CopyOpacity", "-composite", "PNG32:"},
                 img::kTypePng),
         5, wxSize(100, 100)},
        {"1 x 1", convert({"-size", "1x1", "xc:gray40", "PNG24:"}, img::kTypePng), 4, wxSize(100, 100)},
        {"1-bit", convert({"-size", "17x9", "pattern:checkerboard", "-monochrome", "BMP3:"}, img::kTypeBmp), 4,
         wxSize(100, 100)},
        {"palette", convert({"-size", "40x30", "plasma:", "-colors", "16", "BMP3:"}, img::kTypeBmp), 4,
         wxSize(100, 100)},
        {"30000 wide in a 1-pixel preview",
         [](photo::ImageDocumentModel& picture) {
             orv::test::FillColorPicture(picture.Image(), 30000, 2, [](int x, int y) {
                 return orv::test::Bgr{uint8_t(x), uint8_t(y), 9};
             });
             return true;
         },
         4, wxSize(1, 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        photo::ImageDocumentModel picture;
        ASSERT_TRUE(r.make(picture));
        const std::string bytes = orv::test::PictureBytes(picture.Image());
        photo::OpenFixDialog(frame, picture, owner);
        photo::CFixDlg* d = owner.FixDialog();
        ASSERT_NE(d, nullptr);
        Settle();
        EXPECT_EQ(d->ChannelList()->GetCount(), r.channels);
        d->Preview()->SetClientSize(r.preview);
        d->Tool().SetLowInput(50);
        Settle();
        const wxImage shown = d->Preview()->PaintedImage();
        ASSERT_TRUE(shown.IsOk());
        int w = std::min(shown.GetWidth(), picture.Image().GetWidth()), h = 1;
        const std::vector<uint8_t> row = photo::PreviewPixels(picture.Image(), 0, 0, w, h);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), shown.GetData())) << "the preview shows the levels";
        d->Finish(photo::kFixSkip);
        Settle();
        EXPECT_EQ(orv::test::PictureBytes(picture.Image()), bytes);
    }
}

// --- Resize Options and Rotate Options ---------------------------------------------------------

// Shows a dialog, lets `act` work on it and ends it with the button as a click does; true when
// the button closed it.
template <class Dialog>
bool RunDialog(Dialog& dialog, const std::function<void()>& act, int button) {
    dialog.Show();
    Settle();
    act();
    wxCommandEvent press(wxEVT_BUTTON, button);
    press.SetEventObject(dialog.FindWindow(button));
    dialog.FindWindow(button)->GetEventHandler()->ProcessEvent(press);
    Settle();
    return !dialog.IsShown();
}

TEST(ImageOptionsDialogs, ResizeStartsFromExportAndStoresForTheImageManager) {
    plat::SetAppProfile(std::make_unique<plat::Profile>());
    plat::Profile& profile = plat::AppProfile();
    profile.WriteInt("Export", "size", 2);
    profile.WriteInt("image manager", "size", 1);
    auto pick = [](wxDialog& d, int i) {
        XRCCTRL(d, ("IDC_RESIZE_SIZE" + std::to_string(i)).c_str(), wxRadioButton)->SetValue(true);
    };
    {
        photo::CResizeOptionsDlg d(nullptr);
        EXPECT_EQ(d.m_nSize, 2);
        bool startedAt800 = false;
        EXPECT_TRUE(RunDialog(
            d,
            [&] {
                startedAt800 = XRCCTRL(d, "IDC_RESIZE_SIZE2", wxRadioButton)->GetValue();
                pick(d, 4);
            },
            wxID_OK));
        EXPECT_TRUE(startedAt800);
        EXPECT_EQ(d.m_nSize, 4);
        EXPECT_EQ(photo::ResizeOptionsBox(d.m_nSize), 300);
    }
    EXPECT_EQ(profile.GetInt("image manager", "size", -1), 4);
    EXPECT_EQ(profile.GetInt("Export", "size", -1), 2) << "the next opening still starts from Export";
    {
        photo::CResizeOptionsDlg d(nullptr);
        EXPECT_TRUE(RunDialog(
            d, [&] { pick(d, 0); }, wxID_CANCEL));
    }
    EXPECT_EQ(profile.GetInt("image manager", "size", -1), 4) << "Cancel stores nothing";
}

TEST(ImageOptionsDialogs, RotateStoresTheIndexOfTheChoice) {
    plat::SetAppProfile(std::make_unique<plat::Profile>());
    plat::Profile& profile = plat::AppProfile();
    struct Row {
        int start, pick, stored;
    } rows[] = {{3, 4, 4}, {0, 3, 3}, {4, 1, 1}};
    for (const Row& r : rows) {
        photo::CRotateOptionsDlg d(nullptr);
        EXPECT_EQ(d.m_nRotate, -1);
        d.m_nRotate = r.start;
        bool startShown = false, trimShown = false;
        RunDialog(
            d,
            [&] {
                startShown =
                    XRCCTRL(d, ("IDC_ROTATE_KIND" + std::to_string(r.start)).c_str(), wxRadioButton)->GetValue();
                trimShown = XRCCTRL(d, "IDC_ROTATE_TRIM", wxCheckBox)->IsShown();
                XRCCTRL(d, ("IDC_ROTATE_KIND" + std::to_string(r.pick)).c_str(), wxRadioButton)->SetValue(true);
                XRCCTRL(d, "IDC_ROTATE_TRIM", wxCheckBox)->SetValue(true);
            },
            wxID_OK);
        EXPECT_TRUE(startShown) << r.start;
        EXPECT_TRUE(trimShown);
        EXPECT_EQ(profile.GetInt("image manager", "rotate", -1), r.stored);
        EXPECT_TRUE(d.m_bTrimEdges);
    }
    photo::CRotateOptionsDlg d(nullptr);
    d.m_nRotate = 2;
    RunDialog(
        d, [&] { XRCCTRL(d, "IDC_ROTATE_KIND0", wxRadioButton)->SetValue(true); }, wxID_CANCEL);
    EXPECT_EQ(profile.GetInt("image manager", "rotate", -1), 1) << "Cancel stores nothing";
}

// The Help buttons of the Fix dialog and of both options dialogs open their topic's page of the
// help book beside the program (else its index) and leave the dialog open.
TEST_F(FixDialogTest, HelpButtonsShowTheirTopics) {
    std::vector<std::filesystem::path> opened;
    orv::SetHelpOpenerForTest([&](const std::filesystem::path& page) { opened.push_back(page); });
    struct Restore {
        ~Restore() { orv::SetHelpOpenerForTest(nullptr); }
    } restore;
    photo::CFixDlg* fix = Open();
    ASSERT_NE(fix, nullptr);
    Press(fix->FindWindow(wxID_HELP));
    EXPECT_TRUE(fix->IsShown());
    {
        photo::CResizeOptionsDlg d(nullptr);
        EXPECT_FALSE(RunDialog(
            d, [] {}, wxID_HELP));
    }
    {
        photo::CRotateOptionsDlg d(nullptr);
        EXPECT_FALSE(RunDialog(
            d, [] {}, wxID_HELP));
    }
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].filename(), "4.html");
    EXPECT_EQ(opened[1].filename(), "6.html");
    EXPECT_EQ(opened[2].filename(), "3.html");
    EXPECT_TRUE(owner.log.empty()) << "Help ends nothing";

    // A topic without a page falls back to the index; a folder without the book gives nothing.
    const auto book = dir / "help";
    std::filesystem::create_directories(book);
    EXPECT_EQ(orv::HelpPageFor(book, 4), std::filesystem::path());
    std::ofstream(book / "index.html") << "<html></html>";
    EXPECT_EQ(orv::HelpPageFor(book, 4), book / "index.html");
    std::ofstream(book / "4.html") << "<html></html>";
    EXPECT_EQ(orv::HelpPageFor(book, 4), book / "4.html");
    EXPECT_EQ(orv::HelpPageFor(book, -4), book / "index.html");
}

}  // namespace
