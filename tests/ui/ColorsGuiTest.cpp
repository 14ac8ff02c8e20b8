// The colour choosers, the flat button and the picture Save As dialog in real windows: the
// sheet's pages share one colour and Cancel leaves the caller's; the Color Table's Shift, Ctrl and
// double clicks; the flat button's clicks; the Save As dialog previewing pictures ImageMagick made.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "common/UserFolders.h"
#include "tests/support/TestSupport.h"
#include "ui/ColorSheet.h"
#include "ui/ColorTableDlg.h"
#include "ui/FlatButton.h"
#include "ui/PictureFileDialog.h"
#include "ui/core/HtmlColors.h"

using namespace orv::ui;
using orv::IntPoint;

namespace {

void Mouse(wxWindow* w, wxEventType type, int x, int y, bool shift = false, bool ctrl = false) {
    wxMouseEvent e(type);
    e.m_x = x;
    e.m_y = y;
    e.m_shiftDown = shift;
    e.m_controlDown = ctrl;
    e.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

void Type(wxTextCtrl* edit, const char* text) { edit->SetValue(text); }

// With ORV_TEST_LINGER set, the windows stay on the screen a while (for a screenshot by hand).
void Linger() {
    if (!std::getenv("ORV_TEST_LINGER")) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) Pump();
}

// ---- the flat button ------------------------------------------------------------------------

TEST(FlatButtonWindow, ClicksReachTheTarget) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "places");
    auto* strip = new wxPanel(frame);
    auto* button = new CFlatButton("Desktop", wxPoint(0, 0), wxSize(90, 80), strip, 4099, wxBitmap(32, 32));
    std::vector<int> commands;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { commands.push_back(e.GetId()); });
    frame->Show();
    EXPECT_EQ(button->Target(), frame);
    // Never enabled: clicks do nothing.
    Mouse(button, wxEVT_LEFT_DOWN, 10, 10);
    Mouse(button, wxEVT_LEFT_UP, 10, 10);
    Pump();
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(button->GetCheck());
    button->Enable();
    // Hover by entering and leaving.
    Mouse(button, wxEVT_ENTER_WINDOW, 5, 5);
    EXPECT_TRUE(button->State().hot);
    Mouse(button, wxEVT_LEAVE_WINDOW, -5, 5);
    EXPECT_FALSE(button->State().hot);
    EXPECT_FALSE(button->HasCapture());
    // Pressed, then released outside: no command, not chosen.
    Mouse(button, wxEVT_LEFT_DOWN, 10, 10);
    EXPECT_TRUE(button->State().pressed);
    Mouse(button, wxEVT_LEFT_UP, 200, 10);
    Pump();
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(button->GetCheck());
    // A click: chosen and the command sent; a second click on the chosen button sends it again.
    for (int n = 1; n <= 2; ++n) {
        Mouse(button, wxEVT_LEFT_DOWN, 10, 10);
        Mouse(button, wxEVT_LEFT_UP, 10, 10);
        Pump();
        EXPECT_EQ(commands, std::vector<int>(size_t(n), 4099));
        EXPECT_TRUE(button->GetCheck());
    }
    button->SetCheck(false);
    EXPECT_FALSE(button->GetCheck());
    frame->Destroy();
    Pump();
}

// ---- the Select Color sheet -----------------------------------------------------------------

struct SheetWindow : testing::Test {
    void SetUp() override {
        sheet = new CSelectColorSheet(nullptr, MakeColorRef(153, 102, 51));
        sheet->Show();
        Pump();
    }
    void TearDown() override {
        sheet->Destroy();
        Pump();
    }
    void Activate(int page) {
        sheet->GetBookCtrl()->ChangeSelection(size_t(page));
        wxBookCtrlEvent e(wxEVT_BOOKCTRL_PAGE_CHANGED, sheet->GetBookCtrl()->GetId(), page);
        e.SetEventObject(sheet->GetBookCtrl());
        sheet->GetBookCtrl()->GetEventHandler()->ProcessEvent(e);
    }
    CSelectColorSheet* sheet = nullptr;
};

TEST_F(SheetWindow, PagesShareTheColour) {
    CCustomColorPage* custom = sheet->CustomPage();
    EXPECT_EQ(custom->Edit(ColorField::Red)->GetValue(), "153");
    EXPECT_EQ(custom->Edit(ColorField::Green)->GetValue(), "102");
    EXPECT_EQ(custom->Edit(ColorField::Blue)->GetValue(), "51");
    // Showing the page writes nothing.
    EXPECT_EQ(sheet->ColorText(), "");
    // 99/66/33 is web-safe (cell 94) but not named: the named page selects nothing and shows
    // the digits as the colour text.
    Activate(1);
    EXPECT_EQ(sheet->WebSafePage()->Selected(), 94);
    EXPECT_EQ(sheet->WebSafePage()->ColorText(), "(#996633)");
    EXPECT_EQ(sheet->WebSafePage()->RgbText(), "(153, 102, 51)");
    Activate(2);
    EXPECT_EQ(sheet->NamedPage()->Selected(), -1);
    EXPECT_EQ(sheet->NamedPage()->ColorText(), "(#996633)");
    // A web cell picked by the mouse: cell 1, below the first.
    Activate(1);
    CColorGridPage* web = sheet->WebSafePage();
    wxWindow* grid = web->Grid();
    const wxSize g = grid->GetClientSize();
    Mouse(grid, wxEVT_LEFT_DOWN, g.x / 36, g.y / 12 + g.y / 24);
    EXPECT_EQ(web->Selected(), 1);
    EXPECT_EQ(sheet->Color(), MakeColorRef(255, 255, 204));
    EXPECT_EQ(sheet->ColorText(), "FFFFCC");
    // The custom page takes it when shown again; its old swatch keeps the first colour.
    Activate(0);
    EXPECT_EQ(custom->Edit(ColorField::Red)->GetValue(), "255");
    EXPECT_EQ(custom->Edit(ColorField::Blue)->GetValue(), "204");
    EXPECT_EQ(custom->Model().OldColorRef(), MakeColorRef(153, 102, 51));
    // Named page: aqua and cyan share a value; the first (aqua) is selected.
    Activate(2);
    CNamedColorPage* named = sheet->NamedPage();
    named->PickCell(20);  // cyan
    EXPECT_EQ(sheet->ColorText(), "cyan");
    Activate(1);
    Activate(2);
    EXPECT_EQ(named->Selected(), 2);
    EXPECT_EQ(named->ColorText(), "aqua (#00FFFF)");
    // "&Use name" cleared: a pick gives the digits; toggling after it changes only the shown text.
    named->UseNameBox()->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX, 1339);
    click.SetEventObject(named->UseNameBox());
    named->UseNameBox()->GetEventHandler()->ProcessEvent(click);
    named->PickCell(9);
    EXPECT_EQ(sheet->ColorText(), "0000FF");
    EXPECT_EQ(named->ColorText(), "blue(#0000FF)");
    named->UseNameBox()->SetValue(true);
    named->UseNameBox()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(named->ColorText(), "blue (#0000FF)");
    EXPECT_EQ(sheet->ColorText(), "0000FF");
    Linger();
    Activate(1);
    Linger();
}

TEST_F(SheetWindow, CustomPageTypingAndPicks) {
    CCustomColorPage* custom = sheet->CustomPage();
    Type(custom->Edit(ColorField::Hue), "400");
    EXPECT_EQ(custom->Edit(ColorField::Hue)->GetValue(), "359");
    Type(custom->Edit(ColorField::Red), "-5");
    EXPECT_EQ(custom->Edit(ColorField::Red)->GetValue(), "0");
    Type(custom->Edit(ColorField::Green), "abc");
    EXPECT_EQ(custom->Edit(ColorField::Green)->GetValue(), "0");
    EXPECT_EQ(sheet->Color() & 0xFFFF, 0u);
    // Typed values write the shared colour and its digits.
    Type(custom->Edit(ColorField::Red), "153");
    Type(custom->Edit(ColorField::Green), "102");
    Type(custom->Edit(ColorField::Blue), "51");
    EXPECT_EQ(sheet->ColorText(), "996633");
    EXPECT_EQ(sheet->Color(), MakeColorRef(153, 102, 51));
    // A drag on the wheel writes only when the button goes up.
    wxWindow* canvas = custom->Canvas();
    const IntPoint c = custom->Model().WheelCentre();
    Mouse(canvas, wxEVT_LEFT_DOWN, c.x - 100, c.y);
    EXPECT_EQ(custom->Edit(ColorField::Hue)->GetValue(), "180");
    EXPECT_EQ(custom->Edit(ColorField::Saturation)->GetValue(), "255");
    EXPECT_EQ(sheet->Color(), MakeColorRef(153, 102, 51));
    Mouse(canvas, wxEVT_MOTION, c.x, c.y - 60);
    EXPECT_EQ(custom->Edit(ColorField::Hue)->GetValue(), "90");
    Mouse(canvas, wxEVT_LEFT_UP, c.x, c.y - 60);
    EXPECT_NE(sheet->Color(), MakeColorRef(153, 102, 51));
    EXPECT_EQ(sheet->Color(), custom->Model().ColorRef());
    EXPECT_FALSE(canvas->HasCapture());
    Linger();
}

TEST(SelectColor, CancelLeavesTheCallersColour) {
    for (int answer : {wxID_CANCEL, wxID_OK}) {
        wxTheApp->CallAfter([answer] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* s = dynamic_cast<CSelectColorSheet*>(w); s && s->IsModal()) {
                    s->WebSafePage()->PickCell(215);
                    s->EndModal(answer);
                }
        });
        uint32_t color = MakeColorRef(1, 2, 3);
        EXPECT_EQ(RunSelectColorSheet(nullptr, color), answer == wxID_OK);
        EXPECT_EQ(color, answer == wxID_OK ? MakeColorRef(0, 0, 0) : MakeColorRef(1, 2, 3));
    }
}

// ---- the Color Table ------------------------------------------------------------------------

std::vector<PalEntry> Ramp(int n) {
    std::vector<PalEntry> out;
    for (int i = 0; i < n; ++i) out.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
    return out;
}

struct TableWindow : testing::Test {
    void Make(int n) {
        dlg = new CColorTableDlg(nullptr, Ramp(n), MakeColorRef(9, 8, 7));
        dlg->chooseColor = [this](wxWindow*, uint32_t& c) {
            ++sheets;
            c = MakeColorRef(10, 20, 30);
            return true;
        };
        dlg->showMessage = [this](const wxString& m) { messages.push_back(m); };
        dlg->Show();
        Pump();
    }
    void TearDown() override {
        dlg->Destroy();
        Pump();
    }
    void Cell(wxEventType type, int index, bool shift = false, bool ctrl = false) {
        Mouse(dlg->Grid(), type, (index % 16) * 17 + 8, (index / 16) * 17 + 8, shift, ctrl);
    }
    CColorTableDlg* dlg = nullptr;
    int sheets = 0;
    std::vector<wxString> messages;
};

TEST_F(TableWindow, ShiftCtrlAndDoubleClicks) {
    Make(40);
    EXPECT_EQ(dlg->IndexText(), ":40");
    EXPECT_FALSE(dlg->Button(CColorTableDlg::kWeb)->IsEnabled());
    Cell(wxEVT_LEFT_DOWN, 20);
    EXPECT_EQ(dlg->IndexText(), "20:40");
    EXPECT_EQ(dlg->RedText(), "20");
    EXPECT_TRUE(dlg->Button(CColorTableDlg::kDelete)->IsEnabled());
    Cell(wxEVT_LEFT_DOWN, 5, true);
    EXPECT_EQ(dlg->Table().MarkedCount(), 16);
    EXPECT_EQ(dlg->Table().Current(), 5);
    // A Ctrl double click opens nothing.
    Cell(wxEVT_LEFT_DOWN, 30, false, true);
    Cell(wxEVT_LEFT_DCLICK, 30, false, true);
    EXPECT_EQ(sheets, 0);
    EXPECT_EQ(dlg->Table().MarkedCount(), 17);
    Linger();
    // A plain double click changes the colour through the sheet.
    Cell(wxEVT_LEFT_DOWN, 7);
    Cell(wxEVT_LEFT_DCLICK, 7);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(dlg->Table().Entry(7), (PalEntry{10, 20, 30, 0}));
    EXPECT_EQ(dlg->Table().Current(), -1);
    EXPECT_FALSE(dlg->Button(CColorTableDlg::kDelete)->IsEnabled());
    // Add puts the foreground colour first.
    dlg->RunCommand(CColorTableDlg::kAdd);
    EXPECT_EQ(dlg->Palette().front(), (PalEntry{9, 8, 7, 0}));
    EXPECT_EQ(dlg->Palette().size(), 41u);
}

TEST_F(TableWindow, FullTableAndFiles) {
    Make(256);
    EXPECT_FALSE(dlg->Button(CColorTableDlg::kAdd)->IsEnabled());
    Cell(wxEVT_LEFT_DOWN, 3);
    dlg->RunCommand(CColorTableDlg::kDelete);
    EXPECT_TRUE(dlg->Button(CColorTableDlg::kAdd)->IsEnabled());
    orv::test::ScratchDir dir;
    std::filesystem::path file = dir / "t.pal";
    dlg->choosePaletteFile = [&](wxWindow*, bool) { return file; };
    dlg->RunCommand(CColorTableDlg::kSaveFile);
    EXPECT_EQ(std::filesystem::file_size(dir / "t.pal"), 255u * 3);
    {
        // Typed without its extension over a table that is there: asked first, No keeps it.
        struct AnswerNo : wxModalDialogHook {
            int asked = 0;
            int Enter(wxDialog* dialog) override {
                if (dynamic_cast<wxMessageDialog*>(dialog)) ++asked;
                return wxID_NO;
            }
            void Exit(wxDialog*) override {}
        } no;
        no.Register();
        orv::test::WriteFile(dir / "kept.PAL", "kept");
        file = dir / "kept";
        dlg->RunCommand(CColorTableDlg::kSaveFile);
        no.Unregister();
        EXPECT_EQ(no.asked, 1);
        EXPECT_EQ(orv::test::ReadFile(dir / "kept.PAL"), "kept");
        file = dir / "t.pal";
    }
    orv::test::WriteFile(dir / "t.pal", std::string(768, '\x40'));
    dlg->RunCommand(CColorTableDlg::kLoadFile);
    EXPECT_EQ(dlg->Table().Count(), 256);
    EXPECT_FALSE(dlg->Button(CColorTableDlg::kAdd)->IsEnabled());
    EXPECT_TRUE(messages.empty());
    file = dir / "missing.pal";
    dlg->RunCommand(CColorTableDlg::kLoadFile);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unable to open file for reading");
    file = dir / "no" / "t.pal";
    dlg->RunCommand(CColorTableDlg::kSaveFile);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].StartsWith("The color table could not be saved")) << messages[1];
    // Sorting by luminance puts the lightest first.
    dlg->RunCommand(CColorTableDlg::kLoadWebSafe);
    dlg->RunCommand(CColorTableDlg::kSortLuminance);
    EXPECT_EQ(dlg->Table().Entry(0), (PalEntry{255, 255, 255, 0}));
    EXPECT_EQ(dlg->Table().Entry(215), (PalEntry{0, 0, 0, 0}));
}

// ---- the picture Save As dialog ----------------------------------------------------------------

// Waits inside the dialog's modal loop until `done` holds (or 20 s pass), then ends it.
void RunInside(BXFileDialog& dlg, std::function<void()> start, std::function<bool()> done) {
    auto* timer = new wxTimer();
    auto started = std::make_shared<bool>(false);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    timer->Bind(wxEVT_TIMER, [&, timer, started, until](wxTimerEvent&) {
        if (!*started) {
            *started = true;
            start();
            return;
        }
        if (done() || std::chrono::steady_clock::now() > until) {
            timer->Stop();
            dlg.EndModal(wxID_CANCEL);
        }
    });
    timer->Start(100);
    dlg.ShowModal();
    timer->Stop();
    delete timer;
}

TEST(PictureSaveDialog, PreviewsPicturesImageMagickMade) {
    const char* convert = "/usr/bin/convert";
    if (!orv::test::HaveTool(convert)) ORV_SKIP_MISSING() << "ImageMagick missing";
    orv::test::ScratchDir dir;
    const auto psd = dir / "wide.psd", pcx = dir / "tall.pcx", broken = dir / "broken.png", link = dir / "link.psd";
    ASSERT_EQ(std::system((std::string(convert) + " -size 300x200 xc:red PSD:" + psd.string()).c_str()), 0);
    ASSERT_EQ(std::system((std::string(convert) + " -size 90x240 xc:blue PCX:" + pcx.string()).c_str()), 0);
    orv::test::WriteFile(broken, "\x89PNG\r\n\x1a\n garbage");
    std::filesystem::create_symlink(psd, link);
    // The user data folder: Orvella in the documents folder, made when missing, is a place.
    orv::test::ScopedEnv home("HOME", dir.Path().string());
    orv::test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    BXFileDialog dlg(false, true, FifthPlace::UserData, wxString::FromUTF8(dir.Path().string()), "x.png",
                     wxFD_OVERWRITE_PROMPT, wxString(), true, "PNG (*.png)|*.png|JPG (*.jpg)|*.jpg", nullptr);
    const struct {
        const char* name;
        std::filesystem::path selected;
        wxSize shown;
    } rows[] = {
        {"a wide PSD fits the pane's width", psd, wxSize(196, 130)},
        {"a tall PCX fits its height", pcx, wxSize(54, 146)},
        {"a damaged picture shows nothing", broken, wxSize(0, 0)},
        {"a symbolic link shows its target", link, wxSize(196, 130)},
    };
    std::vector<std::filesystem::path> places;
    RunInside(
        dlg, [&] { places = dlg.ShortcutFolders(); }, [] { return true; });
    EXPECT_NE(std::find(places.begin(), places.end(), orv::GetUserDataFolder()), places.end());
    EXPECT_EQ(orv::GetUserDataFolder(), dir / "Orvella");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Orvella"));
    for (const auto& row : rows) {
        int before = 0;
        RunInside(
            dlg,
            [&] {
                ASSERT_NE(dlg.Preview(), nullptr);
                dlg.Preview()->PreviewBox()->SetValue(true);
                before = dlg.Preview()->LoadsDone();
                dlg.OnFileNameChange(wxString::FromUTF8(row.selected.string()));
            },
            [&] { return dlg.Preview() && dlg.Preview()->LoadsDone() > before; });
        ASSERT_NE(dlg.Preview(), nullptr) << row.name;
        EXPECT_GT(dlg.Preview()->LoadsDone(), before) << row.name;
        const wxSize shown = dlg.Preview()->ShownSize();
        // Reduced to fit the pane less 4 pixels, proportions kept (a pixel either way).
        EXPECT_NEAR(shown.x, row.shown.x, 1) << row.name;
        EXPECT_NEAR(shown.y, row.shown.y, 1) << row.name;
        if (row.selected == link) EXPECT_EQ(dlg.PreviewFile(), psd) << row.name;
    }
    // A folder or a name without an extension leaves the pane as it is.
    RunInside(
        dlg, [&] { dlg.OnFileNameChange(wxString::FromUTF8(psd.string())); },
        [&] { return dlg.Preview()->ShownSize().x > 0; });
    RunInside(
        dlg, [&] { dlg.OnFileNameChange(wxString::FromUTF8(dir.Path().string())); }, [] { return true; });
    EXPECT_EQ(dlg.PreviewFile(), psd);
    // Shown many times, the dialog still lists the user data folder once.
    RunInside(
        dlg, [&] { places = dlg.ShortcutFolders(); }, [] { return true; });
    EXPECT_EQ(std::count(places.begin(), places.end(), orv::GetUserDataFolder()), 1);
}

}  // namespace
