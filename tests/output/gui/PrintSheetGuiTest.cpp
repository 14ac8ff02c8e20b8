// The print sheet and Photo Print in real windows: the sheet's buttons and what closing it does,
// the Image page's fields at open, and Photo Print's one instance and paging.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/propdlg.h>
#include <wx/weakref.h>
#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include <chrono>

#include "common/AppSharedState.h"
#include "common/gui/HelpPages.h"
#include "output/gui/BurnWizard.h"
#include "output/gui/PhotoPrintDialog.h"
#include "output/gui/PrintSheetDialog.h"
#include "output/gui/PrintingWindow.h"
#include "platform/profile/Profile.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::output::gui;

orv::AppSharedState SheetState(int option) {
    orv::AppSharedState s;
    s.printHeader = 1;
    s.view.printOption = static_cast<int16_t>(option);
    s.view.printXScale = s.view.printYScale = 1;
    s.marginTop = s.marginBottom = 1.0f;
    s.marginLeft = s.marginRight = 0.5f;
    s.printTab = 4;
    return s;
}

void Click(wxWindow* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

TEST(PrintSheetGui, ButtonsPagesAndClosingWithoutPrinting) {
    wxFrame frame(nullptr, wxID_ANY, "owner");
    plat::Profile profile;
    struct Row {
        const char* name;
        int pageSet, pages, option;
        bool marginsOn, scaleOn;
    } rows[] = {
        {"all pages, scale", 0, 3, 3704, false, true},
        {"general and image, margins", 2, 2, 3703, true, false},
        {"general and image, best fit", 2, 2, 3701, false, false},
        {"general and text", 1, 2, 3701, false, false},
        {"general only", 3, 1, 3701, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        orv::AppSharedState state = SheetState(r.option);
        std::unique_ptr<wxDialog> sheet = MakePrintSheet(&frame, {"/nonexistent/a.txt"}, r.pageSet, state, profile);
        wxWindow* print = sheet->FindWindow(wxID_OK);
        wxWindow* close = sheet->FindWindow(wxID_CLOSE);
        ASSERT_TRUE(print && close);
        EXPECT_EQ(print->GetLabel(), "Print");
        EXPECT_EQ(close->GetLabel(), "Close");
        EXPECT_EQ(sheet->GetEscapeId(), wxID_CLOSE) << "Escape closes, it never prints";
        EXPECT_EQ(sheet->FindWindow(wxID_CANCEL), nullptr) << "no Cancel button that would print";
        // The Image page's fields follow the stored option from the start.
        if (wxWindow* top = sheet->FindWindow(XRCID("IDC_PRINT_TOP"))) {
            EXPECT_EQ(top->IsEnabled(), r.marginsOn);
            EXPECT_EQ(sheet->FindWindow(XRCID("IDC_PRINT_XSCALE"))->IsEnabled(), r.scaleOn);
        }
        EXPECT_EQ(sheet->FindWindow(XRCID("IDC_PRINT_FONT")) != nullptr, r.pageSet == 0 || r.pageSet == 1);
        // Close while idle closes the sheet and stores nothing.
        sheet->Show();
        Click(close);
        EXPECT_FALSE(sheet->IsShown());
        EXPECT_EQ(sheet->GetReturnCode(), wxID_CLOSE);
        EXPECT_FALSE(profile.HasValue("Default", "print option"));
    }
}

TEST(PhotoPrintGui, OneDialogThatPagesThroughItsPictures) {
    orv::test::ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
    wxFrame frame(nullptr, wxID_ANY, "owner");
    plat::Profile profile;
    orv::AppSharedState state = SheetState(3701);
    std::vector<std::filesystem::path> pictures;
    for (const char* n :
         {"/nonexistent/e.png", "/nonexistent/a.png", "/nonexistent/c.png", "/nonexistent/b.png", "/nonexistent/d.png"})
        pictures.emplace_back(n);
    ASSERT_TRUE(OpenPhotoPrintDialog(&frame, pictures, state, profile));
    wxDialog* dialog = PhotoPrintDialogOpen();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(OpenPhotoPrintDialog(&frame, {"/nonexistent/z.png"}, state, profile));
    EXPECT_EQ(PhotoPrintDialogOpen(), dialog) << "one instance";
    auto page = [&] { return XRCCTRL(*dialog, "IDC_PHOTO_PAGE", wxStaticText)->GetLabel(); };
    auto press = [&](const char* name) { Click(dialog->FindWindow(XRCID(name))); };
    EXPECT_EQ(page(), "Page 1");
    press("IDC_PHOTO_PREVIOUS");
    EXPECT_EQ(page(), "Page 1") << "no page before the first";
    for (int i = 0; i < 6; ++i) press("IDC_PHOTO_NEXT");
    EXPECT_EQ(page(), "Page 5") << "five full pages, none past the last";
    // Another layout starts again at page 1; 3.5 x 5 holds four a page.
    auto* layout = XRCCTRL(*dialog, "IDC_PHOTO_35X5", wxRadioButton);
    layout->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, layout->GetId());
    e.SetEventObject(layout);
    layout->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(page(), "Page 1");
    press("IDC_PHOTO_NEXT");
    press("IDC_PHOTO_NEXT");
    EXPECT_EQ(page(), "Page 2");
    // Close ends it; the reference goes with the window.
    Click(dialog->FindWindow(wxID_CANCEL));
    wxTheApp->ProcessIdle();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(PhotoPrintDialogOpen(), nullptr);
}

// The help pages opened while it lives.
struct OpenedPages {
    std::vector<std::string> names;
    OpenedPages() {
        orv::SetHelpOpenerForTest([this](const std::filesystem::path& page) { names.push_back(page.filename()); });
    }
    ~OpenedPages() { orv::SetHelpOpenerForTest(nullptr); }
};

// Help on the print sheet opens the page of the page shown (General, Image, Text), in Photo Print
// its own page, in the Burn wizard the page of the wizard's page; each window stays open.
TEST(OutputHelpGui, HelpOpensThePageOfWhatIsShown) {
    orv::test::ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
    wxFrame frame(nullptr, wxID_ANY, "owner");
    plat::Profile profile;
    orv::AppSharedState state = SheetState(3701);
    OpenedPages pages;

    std::unique_ptr<wxDialog> sheet = MakePrintSheet(&frame, {"/nonexistent/a.txt"}, 0, state, profile);
    sheet->Show();
    wxWindow* help = sheet->FindWindow(wxID_HELP);
    ASSERT_NE(help, nullptr) << "the print sheet has no Help button";
    auto* propertySheet = dynamic_cast<wxPropertySheetDialog*>(sheet.get());
    ASSERT_NE(propertySheet, nullptr);
    wxBookCtrlBase* book = propertySheet->GetBookCtrl();
    ASSERT_EQ(book->GetPageCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        book->SetSelection(i);
        Click(help);
    }
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_EQ(pages.names, (std::vector<std::string>{"30302.html", "30303.html", "30304.html"}));
    sheet.reset();

    pages.names.clear();
    ASSERT_TRUE(OpenPhotoPrintDialog(&frame, {"/nonexistent/a.png"}, state, profile));
    wxDialog* photo = PhotoPrintDialogOpen();
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(photo->FindWindow(wxID_HELP), nullptr) << "Photo Print has no Help button";
    Click(photo->FindWindow(wxID_HELP));
    EXPECT_EQ(PhotoPrintDialogOpen(), photo);
    EXPECT_EQ(pages.names, std::vector<std::string>{"386.html"});
    Click(photo->FindWindow(wxID_CANCEL));
    wxTheApp->ProcessIdle();

    pages.names.clear();
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "a");
    orv::test::AnswerModal<wxWizard> answer({
        [](wxWizard& w) { orv::test::ClickButton(w, wxID_HELP); },
        [](wxWizard& w) { orv::test::ClickButton(w, wxID_FORWARD); },
        [](wxWizard& w) {
            EXPECT_EQ(w.GetTitle(), "Burn to CD - Options");
            orv::test::ClickButton(w, wxID_HELP);
        },
        [](wxWizard& w) { w.EndModal(wxID_CANCEL); },
    });
    EXPECT_TRUE(RunBurnWizard(&frame, profile, {dir / "a.txt"}));
    EXPECT_EQ(answer.StepsRun(), 4u);
    EXPECT_EQ(pages.names, (std::vector<std::string>{"30318.html", "30319.html"}));
}

// A job's message while it is on the screen: the job meanwhile ends, and the window that asked for
// it closes as soon as no job runs (as the print sheet does). Neither may take the message's
// owner away under it.
TEST(PrintingWindowGui, TheNoPrinterMessageKeepsItsOwnerUntilAnswered) {
    orv::test::ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "text\n");
    wxFrame frame(nullptr, wxID_ANY, "owner");
    frame.Show();
    wxWeakRef<wxDialog> asker = new wxDialog(&frame, wxID_ANY, "Print");
    asker->Show();
    struct Hook : wxModalDialogHook {
        wxWeakRef<wxDialog>* asker = nullptr;
        std::vector<std::string> messages;
        bool ownerStayed = true;
        int Enter(wxDialog* dialog) override {
            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
            if (!box) return wxID_CANCEL;
            messages.push_back(box->GetMessage().utf8_string());
            wxWeakRef<wxWindow> owner = box->GetParent();
            // The user reads the message while the program goes on.
            for (int i = 0; i < 40; ++i) {
                wxTheApp->ProcessPendingEvents();
                wxTheApp->ProcessIdle();
                if (!IsPrintJobRunning() && *asker) (*asker)->Destroy();
                wxMilliSleep(10);
            }
            ownerStayed = ownerStayed && owner && !owner->IsBeingDeleted();
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    } hook;
    hook.asker = &asker;
    hook.Register();
    ASSERT_TRUE(PrintFiles(asker.get(), {dir / "a.txt"}, orv::output::PrintOptions{}));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((IsPrintJobRunning() || asker) && std::chrono::steady_clock::now() < until) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        if (!IsPrintJobRunning() && asker) asker->Destroy();
        wxMilliSleep(10);
    }
    hook.Unregister();
    EXPECT_FALSE(IsPrintJobRunning()) << "the job ends once its message is answered";
    ASSERT_EQ(hook.messages.size(), 1u);
    // No printer, or no printing component where the test runs: either says so.
    EXPECT_TRUE(hook.messages[0].find("No printer") != std::string::npos ||
                hook.messages[0].find("printing component") != std::string::npos)
        << hook.messages[0];
    EXPECT_TRUE(hook.ownerStayed) << "the message's owner closed under it";
}

// A refused binary file is named in the job's message, a name that is not UTF-8 too (however
// the locale reads its byte, never an empty message).
TEST(PrintingWindowGui, TheBinaryFileMessageNamesTheFile) {
    for (const std::string& path : {std::string("/tmp/caf\xC3\xA9.bin"), std::string("/tmp/caf\xE9.bin")}) {
        const std::string shown = PrintJobMessage(33450, path).utf8_string();
        EXPECT_EQ(shown.rfind("Can't print binary file: /tmp/caf", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 4), ".bin") << shown;
    }
    EXPECT_EQ(PrintJobMessage(33450, "/tmp/caf\xC3\xA9.bin").utf8_string(),
              "Can't print binary file: /tmp/caf\xC3\xA9.bin");
}

// A file gone before its turn, or one that cannot be opened, is named the same way.
TEST(PrintingWindowGui, TheOpeningErrorNamesTheFile) {
    for (const std::string& path : {std::string("/tmp/caf\xC3\xA9.txt"), std::string("/tmp/caf\xE9.txt")}) {
        const std::string shown = PrintJobMessage(orv::output::kTextErrorOpeningFile, path).utf8_string();
        EXPECT_EQ(shown.rfind("Error opening file: /tmp/caf", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 4), ".txt") << shown;
    }
    EXPECT_EQ(PrintJobMessage(orv::output::kTextErrorOpeningFile, "/tmp/caf\xC3\xA9.txt").utf8_string(),
              "Error opening file: /tmp/caf\xC3\xA9.txt");
}

}  // namespace
