// The Resize and Thumbnail and the Change Format and Optimize dialogs under a display: typing
// through the X server's input simulator, the real colour sheet and Color Table answered while
// they run, and the dialog's layout per format. With ORV_BATCH_SHOTS set to a folder, the tests
// leave screenshots of the dialogs there.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>

#include "batch/gui/OptimizeDlg.h"
#include "batch/gui/PictureSettingsDialogs.h"
#include "batch/gui/ResizeThumbnailDlg.h"
#include "common/gui/HelpPages.h"
#include "imaging/DibImage.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/GuiPump.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"
#include "ui/ColorSheet.h"
#include "ui/ColorTableDlg.h"

namespace {

// Starts wxWidgets once before the first test and cleans it up after the last, through gtest's
// environment hooks. The cleanup depends on the start having succeeded, because wxEntryCleanup is
// the counterpart of a successful wxEntryStart.
class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int argc = 1;
        // wxEntryStart takes non-const argument strings and a reference to the count, so the
        // program name sits in a writable array and the list ends with a null as main's would.
        static char name[] = "batch_gui_tests";
        char* argv[] = {name, nullptr};
        // The application object has to be installed before wxEntryStart, which uses the instance
        // it finds. Without one it would fall back to a plain console application that cannot show
        // windows.
        wxApp::SetInstance(new wxApp());
        ok_ = wxEntryStart(argc, argv);
        wxInitAllImageHandlers();
        // SetActiveTarget hands back the previous log target, which then belongs to the caller,
        // hence the delete.
        delete wxLog::SetActiveTarget(new wxLogStderr);  // no message box at the end
    }
    void TearDown() override {
        if (ok_) wxEntryCleanup();
    }
    bool ok_ = false;
};

::testing::Environment* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

using namespace batch;
using batch::gui::COptimizeDlg;
using batch::gui::CResizeThumbnailDlg;
using orv::test::PumpUntil;

// The condition never holds, so PumpUntil runs for its full time limit. This makes a fixed wait
// during which the window events are still handled.
void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
}

// Without ORV_BATCH_SHOTS, or with it empty, this returns before any waiting, so ordinary runs
// lose no time here.
void Shot(wxWindow* w, const char* name) {
    const char* folder = std::getenv("ORV_BATCH_SHOTS");
    if (!folder || !*folder) return;
    // Lets pending layout and paint events finish, since the copy below takes whatever the window
    // shows at that moment.
    Pump(200);
    const wxSize size = w->GetSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxWindowDC window(w);
    memory.Blit(0, 0, size.x, size.y, &window, 0, 0);
    // A bitmap should not be saved while a device context still holds it, so it is taken out of
    // the memory context first.
    memory.SelectObject(wxNullBitmap);
    bitmap.SaveFile(wxString(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// SetSelection changes the control without sending an event, so the dialog would not notice it.
// The event a user's choice would cause is built here and processed at once: the dialog's handlers
// have already run when this returns, and callers can check the result on the next line.
void Choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
    e.SetEventObject(choice);
    e.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(e);
}

// Works like Choose: SetValue alone sends no event, so the checkbox event is made by hand and
// handled before the return.
void Click(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(value);
    box->GetEventHandler()->ProcessEvent(e);
}

// Types a text over the edit's whole content through the X server.
// Counts the keys that reach a field.
struct KeyCounter {
    int keys = 0;
    void OnKey(wxKeyEvent& e) {
        ++keys;
        // Skip passes the key on to the edit control. Without it the counter would swallow the
        // keys and no text would be entered.
        e.Skip();
    }
};

void TypeOver(wxTextCtrl* edit, const char* text) {
    // Other test programs share this display, and a window they map can take its focus: the keys
    // then go there. They are typed again, with the dialog raised, until the field has had them
    // (a field may refuse what it gets: that is the dialog's answer, not a lost key).
    KeyCounter counter;
    // The handler points at a local counter, so it has to be unbound before this function returns.
    edit->Bind(wxEVT_KEY_DOWN, &KeyCounter::OnKey, &counter);
    wxUIActionSimulator sim;
    // One counted key ends the loop, whatever the field then did with it. After five tries without
    // a key the function returns quietly, and the caller's expectations show the failure.
    for (int tries = 0; tries < 5 && counter.keys == 0; ++tries) {
        if (tries > 0) {
            wxGetTopLevelParent(edit)->Raise();
            Pump(300);
        }
        edit->SetFocus();
        Pump(100);
        // Selecting everything makes the typed text replace the old content, also on a repeated
        // try.
        edit->SelectAll();
        sim.Text(text);
        Pump(200);
    }
    edit->Unbind(wxEVT_KEY_DOWN, &KeyCounter::OnKey, &counter);
}

// Runs the dialog modeless, so the test itself pumps the events between its steps. Percent width
// drives the height throughout, and each refused entry must leave the last accepted text in the
// field.
TEST(BatchResizeDialog, TypingFollowsTheConstraintAndRefusalsRestore) {
    plat::Profile profile;
    ResizeSettings s;
    s.widthUnit = s.heightUnit = kUnitPercent;
    s.widthText = s.heightText = "100";
    s.proportionMode = kConstraintWidth;
    auto* dlg = new CResizeThumbnailDlg(nullptr, s, profile, 1001, 333, 120000, 1);
    dlg->Show();
    dlg->Raise();
    Pump(300);
    // Changing the unit converts the value rather than keeping the digits: 100 percent of a height
    // of 333 becomes 333 pixels.
    Choose(dlg->HeightUnit(), kUnitPixels);
    EXPECT_EQ(dlg->HeightEdit()->GetValue(), "333");

    // Half of 333 is 166.5, shown as 167, while half of 1001 is 500.5 and TargetWidth gives 500.
    // Scaling the height from that 500 would give about 166.3, which rounds to 166, so 167 tells
    // that the height follows the percentage itself.
    TypeOver(dlg->WidthEdit(), "50");
    ASSERT_TRUE(PumpUntil([&] { return dlg->HeightEdit()->GetValue() == "167"; }, 3000))
        << dlg->HeightEdit()->GetValue();
    EXPECT_EQ(dlg->TargetWidth(), 500);
    EXPECT_FALSE(dlg->EstimateText()->GetLabel().empty());
    Shot(dlg, "resize-50-percent");

    // The height follows the width: typing into it beeps and the text comes back.
    const int beeps = dlg->BeepCount();
    // The beep count is compared with the value taken just before, so beeps from earlier typing do
    // not matter.
    TypeOver(dlg->HeightEdit(), "9");
    EXPECT_EQ(dlg->HeightEdit()->GetValue(), "167");
    EXPECT_GT(dlg->BeepCount(), beeps);
    // A width of 0 is refused even though the width is the side the user may edit, and the 50
    // accepted before comes back.
    TypeOver(dlg->WidthEdit(), "0");
    EXPECT_EQ(dlg->WidthEdit()->GetValue(), "50");

    // The width unit takes the height with it.
    Choose(dlg->WidthUnit(), kUnitInches);
    EXPECT_EQ(dlg->HeightUnit()->GetSelection(), kUnitInches);
    // The dialog was given the local settings and profile, so it is deleted while both still
    // exist.
    delete dlg;
}

TEST(BatchResizeDialog, OkStoresTheTextsAndARadiusOutOfRangeKeepsItOpen) {
    orv::test::RecordingNotifierScope notes;
    plat::Profile profile;
    ResizeSettings s;
    s.widthText = "640";
    s.heightText = "480";
    CResizeThumbnailDlg* seen = nullptr;
    // ShowModal does not return until the dialog ends, so the answers are set up beforehand. The
    // steps run in order inside the modal loop: the first OK is refused and leaves the dialog open
    // for the second step.
    orv::test::AnswerModal<CResizeThumbnailDlg> answer({
        [&](CResizeThumbnailDlg& d) {
            seen = &d;
            // ChangeValue sends no text event, so the range check has to happen when OK is
            // pressed.
            d.RadiusEdit()->ChangeValue("251");
            orv::test::ClickButton(d, wxID_OK);
        },
        [&](CResizeThumbnailDlg& d) {
            EXPECT_TRUE(d.IsModal()) << "still open after the refused radius";
            d.RadiusEdit()->ChangeValue("2.5");
            orv::test::ClickButton(d, wxID_OK);
        },
    });
    CResizeThumbnailDlg dlg(nullptr, s, profile, 800, 600, 0, 1);
    ASSERT_EQ(dlg.ShowModal(), wxID_OK);
    // One notice for the radius of 251 and none for the accepted 2.5.
    EXPECT_EQ(notes.shown.size(), 1u);
    EXPECT_DOUBLE_EQ(s.sharpenRadius, 2.5);
    EXPECT_EQ(dlg.TargetWidth(), 640);
    EXPECT_EQ(dlg.TargetHeight(), 480);
    EXPECT_EQ(profile.GetString(kImageSizeSection, "w"), "640");
    // The profile keeps the radius as text with two decimals and two trailing spaces, so 2.5 is
    // stored as "2.50  ".
    EXPECT_EQ(profile.GetString(kImageSizeSection, "sharpen radius"), "2.50  ");
}

// Help in Resize and Thumbnail and in Change Format and Optimize opens each one's page; the dialog
// stays open and Cancel still ends it.
TEST(BatchSettingsDialogs, HelpOpensTheirPages) {
    plat::Profile profile;
    std::vector<std::string> pages;
    // The replacement opener only notes the file name of the page, so no viewer starts and the
    // help folder's location does not matter.
    orv::SetHelpOpenerForTest([&](const std::filesystem::path& page) { pages.push_back(page.filename().string()); });
    auto helpThenCancel = [](wxDialog& d) {
        ASSERT_NE(d.FindWindow(wxID_HELP), nullptr) << "no Help button";
        orv::test::ClickButton(d, wxID_HELP);
        EXPECT_TRUE(d.IsModal());
        d.EndModal(wxID_CANCEL);
    };
    {
        ResizeSettings s;
        orv::test::AnswerModal<CResizeThumbnailDlg> answer({[&](CResizeThumbnailDlg& d) { helpThenCancel(d); }});
        CResizeThumbnailDlg dlg(nullptr, s, profile, 800, 600, 0, 1);
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    }
    {
        CustomPalette custom;
        orv::test::AnswerModal<COptimizeDlg> answer({[&](COptimizeDlg& d) { helpThenCancel(d); }});
        COptimizeDlg dlg(nullptr, custom, profile);
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    }
    // The opener refers to the local list of pages, so it is taken out before that list goes away.
    orv::SetHelpOpenerForTest(nullptr);
    EXPECT_EQ(pages, (std::vector<std::string>{"1.html", "2.html"}));
}

// Gives each test a fresh dialog on a small picture with known contents. The profile, palette and
// picture are members because the dialog works on them for its whole life, and a test can look at
// them after a run.
struct OptimizeWindow : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(picture.Create(8, 8, 24));
        // The fill colour plus one black and one white pixel make exactly three colours. None of
        // the single pixels lies in a corner, so every corner keeps 0x336699.
        ASSERT_TRUE(picture.FillColor(0x336699));
        picture.SetPixelColor(1, 1, 0x000000);
        picture.SetPixelColor(2, 2, 0xFFFFFF);
        picture.CreateMask(255);
        picture.SetMaskValue(0, 0, 0);
        dlg = new COptimizeDlg(nullptr, custom, profile);
        dlg->SetPicture(&picture, 0, 209);
    }
    void TearDown() override {
        delete dlg;  // now: its handlers reach the fixture's profile
    }
    template <typename T>
    T* Find(const char* name) {
        // The cast gives null when no window has this name or when it is of another control type.
        return dynamic_cast<T*>(dlg->FindWindow(name));
    }
    // Runs the dialog with steps, the last of which ends it.
    int Run(std::vector<std::function<void(COptimizeDlg&)>> steps) {
        // The answers have to stay alive until RunModal returns. The dialog is not destroyed by a
        // run, so one test can run it several times and compare the states.
        orv::test::AnswerModal<COptimizeDlg> answer(std::move(steps));
        return dlg->RunModal();
    }

    plat::Profile profile;
    CustomPalette custom;
    img::CDibImage picture;
    COptimizeDlg* dlg = nullptr;
};

TEST_F(OptimizeWindow, FormatsIndexModeAndAutoColours) {
    // Each step picks the format whose layout the next step checks, so the order of the steps
    // matters.
    Run({
        [&](COptimizeDlg& d) {
            EXPECT_EQ(Find<wxStaticText>("IDC_OPT_COLORS_TEXT")->GetLabel(), "3");
            EXPECT_EQ(Find<wxStaticText>("IDC_OPT_TYPE_TEXT")->GetLabel(), "PNG");
            EXPECT_EQ(Find<wxStaticBox>("IDC_OPT_ORIGINAL")->GetLabel(), "Original Size: Unknown");
            EXPECT_TRUE(Find<wxCheckBox>("IDC_OPT_TRANSPARENCY")->IsEnabled()) << "the picture has a mask";
            Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatGif);
        },
        [&](COptimizeDlg& d) {
            EXPECT_FALSE(Find<wxCheckBox>("IDC_OPT_INDEX_MODE")->IsShown());
            // GIF is always indexed here: the setting is forced to 1 and the checkbox is hidden,
            // as there is nothing to choose.
            EXPECT_EQ(d.Settings().indexMode, 1);
            EXPECT_EQ(Find<wxStaticBox>("IDC_OPT_PNG_GROUP")->GetLabel(), "GIF");
            EXPECT_TRUE(Find<wxStaticBox>("IDC_OPT_PNG_GROUP")->IsShown());
            EXPECT_FALSE(Find<wxStaticBox>("IDC_OPT_JPEG_GROUP")->IsShown());
            EXPECT_TRUE(Find<wxChoice>("IDC_OPT_PALETTE")->IsEnabled());
            Choose(Find<wxChoice>("IDC_OPT_COUNT"), 0);  // Auto: the picture's 3 colours
            EXPECT_EQ(d.Settings().colorCount, 3);
            // Three colours do not fit in one bit per pixel, and the depth expected for them is 4,
            // not 2.
            EXPECT_EQ(d.Settings().bitDepth, 4);
            Shot(&d, "optimize-gif");
            Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatJpeg);
        },
        [&](COptimizeDlg& d) {
            EXPECT_TRUE(Find<wxStaticBox>("IDC_OPT_JPEG_GROUP")->IsShown());
            EXPECT_FALSE(Find<wxStaticBox>("IDC_OPT_PNG_GROUP")->IsShown());
            // The sum is a short way to check that index mode, dithering and transparency are all
            // off for JPEG.
            EXPECT_EQ(d.Settings().indexMode + d.Settings().dithering + d.Settings().transparency, 0);
            EXPECT_EQ(d.Settings().bitDepth, 24);
            EXPECT_FALSE(Find<wxChoice>("IDC_OPT_PALETTE")->IsEnabled());
            Shot(&d, "optimize-jpeg");
            Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatBmp);
        },
        [&](COptimizeDlg& d) {
            EXPECT_TRUE(Find<wxCheckBox>("IDC_OPT_INDEX_MODE")->IsShown());
            // For BMP index mode is the user's choice, and the palette list becomes usable once it
            // is ticked.
            Click(Find<wxCheckBox>("IDC_OPT_INDEX_MODE"), true);
            EXPECT_TRUE(Find<wxChoice>("IDC_OPT_PALETTE")->IsEnabled());
            Choose(Find<wxChoice>("IDC_OPT_COUNT"), 1);
            EXPECT_EQ(d.Settings().bitDepth, 1);
            orv::test::ClickButton(d, wxID_OK);
        },
    });
    // Reading into a new object shows that OK wrote the settings to the profile, not just to the
    // dialog's memory.
    OptimizeSettings stored;
    stored.LoadSettings(profile);
    EXPECT_EQ(stored.formatIndex, kFormatBmp);
    EXPECT_EQ(stored.indexMode, 1);
    EXPECT_EQ(stored.colorCountIndex, 1);
}

TEST_F(OptimizeWindow, MatteFromTheColourSheetAndTheMenu) {
    uint32_t picked = 0;
    Run({
        [&](COptimizeDlg& d) {
            // The colour sheet opens inside the click on the matte button, and the click returns
            // only after the sheet has ended. Its answer therefore has to be ready before the
            // click.
            orv::test::AnswerModal<orv::ui::CSelectColorSheet> sheet({
                [&](orv::ui::CSelectColorSheet& s) {
                    s.WebSafePage()->PickCell(30);
                    picked = s.WebSafePage()->CellColor(30);
                    s.EndModal(wxID_OK);
                },
            });
            orv::test::ClickButton(d, XRCID("IDC_OPT_MATTE"));
            EXPECT_EQ(uint32_t(d.Settings().matteColor), picked);
            const wxImage shown = d.MatteBitmap().ConvertToImage();
            // Red and blue are checked separately because a mix-up of the channel order would swap
            // them.
            EXPECT_EQ(shown.GetRed(20, 8), img::RedOf(picked));
            EXPECT_EQ(shown.GetBlue(20, 8), img::BlueOf(picked));
            Shot(&d, "optimize-matte");
            d.ApplyMatteMenuChoice(COptimizeDlg::kMatteUpperLeft);
            // The upper left pixel still has the fill colour, 0x336699.
            EXPECT_EQ(d.Settings().matteColor, 0x336699);
            d.ApplyMatteMenuChoice(COptimizeDlg::kMatteNone);
            EXPECT_EQ(d.Settings().matteColor, kNoMatte);
            // None is drawn hatched: not one flat colour.
            const wxImage none = d.MatteBitmap().ConvertToImage();
            bool mixed = false;
            // Looks along row 8 of the button's picture for a red value that differs from the one
            // at column 2; a single difference is enough.
            for (int x = 2; x < 38 && !mixed; ++x) mixed = none.GetRed(x, 8) != none.GetRed(2, 8);
            EXPECT_TRUE(mixed);
            orv::test::ClickButton(d, wxID_OK);
        },
    });
    EXPECT_EQ(profile.GetInt(kOptimizeSection, "trans color", 0), kNoMatte);
}

TEST_F(OptimizeWindow, EditOpensTheColorTableOnTheChosenPalette) {
    size_t shownEntries = 0;
    Run({
        [&](COptimizeDlg& d) {
            Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatGif);
            Choose(Find<wxChoice>("IDC_OPT_PALETTE"), kPaletteWebSafe);
            Choose(Find<wxChoice>("IDC_OPT_COUNT"), 4);  // 16 colours
            ASSERT_TRUE(Find<wxButton>("IDC_OPT_EDIT")->IsEnabled());
            // With 16 entries and a masked picture, one entry goes to the matte, which leaves 15
            // for the web-safe colours. A matte already among those 15 would not show this.
            d.Settings().matteColor = 0x00FF00;  // green: not among the first 15 web-safe colours
            orv::test::AnswerModal<orv::ui::CColorTableDlg> table({
                [&](orv::ui::CColorTableDlg& t) {
                    shownEntries = t.Palette().size();
                    t.EndModal(wxID_OK);
                },
            });
            orv::test::ClickButton(d, XRCID("IDC_OPT_EDIT"));
            EXPECT_EQ(shownEntries, 16u) << "15 web-safe colours and the matte of the masked picture";
            EXPECT_TRUE(custom.hasBlock) << "the edited palette is kept";
            // An adaptive palette is not one the user can edit, so the Edit button goes off again.
            Choose(Find<wxChoice>("IDC_OPT_PALETTE"), kPaletteAdaptive);
            EXPECT_FALSE(Find<wxButton>("IDC_OPT_EDIT")->IsEnabled());
            orv::test::ClickButton(d, wxID_CANCEL);
        },
    });
}

TEST_F(OptimizeWindow, CancelAfterSeveralOksRestoresTheOpening) {
    for (int q : {20, 40, 60}) {
        Run({[&, q](COptimizeDlg& d) {
            Find<wxSpinCtrl>("IDC_OPT_QUALITY")->SetValue(q);
            // The last run differs from the earlier ones in both format and quality, so going back
            // to the first or second opening instead of the latest would be noticed.
            Choose(Find<wxChoice>("IDC_OPT_FORMAT"), q == 60 ? kFormatTiff : kFormatJpeg);
            orv::test::ClickButton(d, wxID_OK);
        }});
    }
    // This is a copy, so the cancelled run below cannot change what the results are compared with.
    const OptimizeSettings opening = dlg->Settings();
    EXPECT_EQ(opening.quality, 60);
    EXPECT_EQ(Run({[&](COptimizeDlg& d) {
                  Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatGif);
                  Click(Find<wxCheckBox>("IDC_OPT_INTERLACE"), true);
                  orv::test::ClickButton(d, wxID_CANCEL);
              }}),
              wxID_CANCEL);
    OptimizeSettings after = dlg->Settings();
    EXPECT_EQ(after.formatIndex, kFormatTiff);
    EXPECT_EQ(after.interlace, opening.interlace);
    EXPECT_EQ(after.quality, 60);
    // One snapshot for each of the three runs ended with OK; the cancelled run leaves none behind.
    EXPECT_EQ(dlg->Snapshots().UndoCount(), 3u);
}

TEST_F(OptimizeWindow, ScriptsGoThroughTheFileChooser) {
    orv::test::ScratchDir dir;
    orv::test::RecordingNotifierScope notes;
    std::filesystem::path next = dir / "s.opt";
    // The chooser reads next by reference at each call, so the steps can point it at another path
    // while the dialog runs.
    dlg->chooseFile = [&](wxWindow*, gui::FileKind) { return next; };
    Run({[&](COptimizeDlg& d) {
        Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatTga);
        orv::test::ClickButton(d, XRCID("IDC_OPT_SAVE_SCRIPT"));
        // Switching to PNG between saving and loading makes sure that the TGA seen afterwards came
        // from the script.
        Choose(Find<wxChoice>("IDC_OPT_FORMAT"), kFormatPng);
        orv::test::ClickButton(d, XRCID("IDC_OPT_LOAD_SCRIPT"));
        EXPECT_EQ(Find<wxChoice>("IDC_OPT_FORMAT")->GetSelection(), kFormatTga);
        // A folder cannot be read as a script: the dialog gives one notice and keeps the format it
        // had.
        next = dir.Path();  // a folder picked as the script
        orv::test::ClickButton(d, XRCID("IDC_OPT_LOAD_SCRIPT"));
        EXPECT_EQ(Find<wxChoice>("IDC_OPT_FORMAT")->GetSelection(), kFormatTga);
        orv::test::ClickButton(d, wxID_OK);
    }});
    ASSERT_EQ(notes.shown.size(), 1u);
    EXPECT_EQ(notes.shown[0], "Error during reading");
}

}  // namespace
