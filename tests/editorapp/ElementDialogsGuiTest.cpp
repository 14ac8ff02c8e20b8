// The element code dialogs in real windows: each one confirmed as it opens gives the markup of
// its fields' starting values, and a picture chosen in the image dialog fills in its size. Every
// dialog and panel of the program's resource files loads.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <regex>
#include <set>
#include <string>

#include "editorapp/ElementDialogs.h"
#include "editorapp/TextavoResources.h"
#include "editorapp/TextavoTexts.h"
#include "platform/profile/Profile.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"

namespace orv::textavo {
namespace {

// Runs one dialog modally and hands back what RunElementDialog returned: the markup, or nothing
// after a cancel. The optional fill step sees the open dialog first; the click on OK comes after
// it, so the markup reflects what fill entered.
std::optional<std::string> Answer(ElementDialog kind, const CodeContext& ctx, plat::Profile& profile,
                                  std::function<void(wxDialog&)> fill = {}) {
    std::vector<std::function<void(wxDialog&)>> steps;
    if (fill) steps.push_back(fill);
    steps.push_back([](wxDialog& d) { test::ClickButton(d, wxID_OK); });
    // The answers have to be in place before the dialog starts, because the next call returns only
    // once the dialog has closed.
    test::AnswerModal<wxDialog> answer(steps);
    return RunElementDialog(nullptr, kind, ctx, profile);
}

// Each test gets a fresh folder and a settings file inside it. The profile is declared after the
// folder because its initialiser uses the path.
class ElementDialogs : public ::testing::Test {
protected:
    void SetUp() override { res::RegisterStringTable(TextavoStringTable()); }
    test::ScratchDir dir;
    plat::Profile profile{(dir / "Textavo.ini").string()};
};

TEST_F(ElementDialogs, EachConfirmedAsItOpensGivesItsStartingMarkup) {
    const CodeContext ctx{dir.Path()};
    struct Row {
        const char* name;
        ElementDialog kind;
        std::string want;
    };
    // Rows that call BuildCode on untouched fields check that a dialog opens with the same
    // defaults as its field structure. Rows with literal text also pin down the markup itself.
    const Row rows[] = {
        {"image", ElementDialog::Image, BuildCode(ImageFields{}, ctx)},
        {"colour: Black selected", ElementDialog::Color, "Black"},
        {"font", ElementDialog::Font, "<FONT></FONT>"},
        {"link", ElementDialog::Link, BuildCode(LinkFields{}, ctx)},
        {"bookmark", ElementDialog::Bookmark, "<A name=></A>"},
        {"marquee", ElementDialog::Marquee, BuildCode(MarqueeFields{})},
        {"table", ElementDialog::Table, BuildCode(TableFields{}, ctx)},
        {"text field: a password field", ElementDialog::FormText,
         "\r\n<INPUT type=\"password\" name=\"name\" size=\"0\" maxlength=\"0\">"},
        {"hidden inputs: none", ElementDialog::HiddenInput, ""},
        {"buttons", ElementDialog::FormButtons, BuildCode(FormButtonsFields{})},
        {"list box", ElementDialog::FormListBox, BuildCode(ListBoxFields{})},
        {"text area", ElementDialog::TextArea, BuildCode(TextAreaFields{})},
        {"embed", ElementDialog::Embed, BuildCode(EmbedFields{}, ctx)},
        {"rule", ElementDialog::HorizontalRule, "<HR>"},
        {"list", ElementDialog::List, "<UL>\r\n<LI type=circle>\r\n</UL>\r\n"},
        {"file name", ElementDialog::FileName, "\"\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The result is an optional, so a dialog that ended without a code fails even in the
        // hidden inputs row, where an empty string is wanted.
        EXPECT_EQ(Answer(r.kind, ctx, profile), r.want);
    }
}

TEST_F(ElementDialogs, CancelGivesNoCode) {
    test::AnswerModal<wxDialog> answer({[](wxDialog& d) { test::ClickButton(d, wxID_CANCEL); }});
    // Cancel must give nullopt and not an empty string, since an empty string is also what a
    // confirmed dialog may return.
    EXPECT_EQ(RunElementDialog(nullptr, ElementDialog::Table, {}, profile), std::nullopt);
}

TEST_F(ElementDialogs, APictureChosenAsImageSourceFillsInItsSize) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    const auto pic = dir / "a b.png";
    // The single quotes carry the blank in the file name through the shell.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 31x17 xc:red '" + pic.string() + "'").c_str()), 0);
    // Only the source field is set. SetValue on a text control sends a change event, so the dialog
    // hears of it as if it had been typed.
    const std::optional<std::string> code = Answer(
        ElementDialog::Image, CodeContext{dir.Path()}, profile,
        [&](wxDialog& d) { XRCCTRL(d, "IDC_IMAGE_SOURCE", wxTextCtrl)->SetValue(wxString::FromUTF8(pic.string())); });
    // The picture lies in the document's folder, so the reference shrinks to its name with the
    // blank as %20, and 31 and 17 can only come from the file.
    EXPECT_EQ(code, "<IMG src=\"a%20b.png\" width=31 height=17>");
}

// Changed in the table dialog's fields (each bound to its own), the markup follows every change.
TEST_F(ElementDialogs, TheTableDialogRebuildsOnEveryChange) {
    std::string shown;
    const std::optional<std::string> code =
        Answer(ElementDialog::Table, CodeContext{dir.Path()}, profile, [&](wxDialog& d) {
            XRCCTRL(d, "IDC_TABLE_ROWS", wxSpinCtrl)->SetValue(2);
            // A spin control sends no event when its value is set by code, so the test sends one
            // itself. The width field below needs none, as its SetValue does.
            wxCommandEvent spun(wxEVT_SPINCTRL, XRCID("IDC_TABLE_ROWS"));
            XRCCTRL(d, "IDC_TABLE_ROWS", wxSpinCtrl)->GetEventHandler()->ProcessEvent(spun);
            XRCCTRL(d, "IDC_TABLE_WIDTH", wxTextCtrl)->SetValue("80");
            // Read while the dialog is still open; its controls are gone by the time Answer
            // returns.
            shown = XRCCTRL(d, "IDC_CODE", wxTextCtrl)->GetValue().utf8_string();
        });
    TableFields want;
    want.rows = 2;
    want.width = "80";
    const std::string built = BuildCode(want, CodeContext{dir.Path()});
    EXPECT_EQ(code, built);
    std::string builtShown = built;
    // Drops the CR of each CR LF pair, because the text control gives its lines back with LF
    // alone. Each pass removes one pair, so the loop ends.
    for (size_t at; (at = builtShown.find("\r\n")) != std::string::npos;) builtShown.erase(at, 1);
    EXPECT_EQ(shown, builtShown);
}

// Every top-level dialog and panel of the program's resource files loads, and each element
// dialog has its code box and Add Code.
TEST(TextavoResources, EveryResourceLoads) {
    InitTextavoResources();
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "xrc");
    // Matches an object only when it stands on a new line after exactly two blanks, which leaves
    // out nested, deeper indented ones. The first group is the class, the second the name.
    const std::regex top(R"re(\n  <object class="(\w+)" name="(\w+)")re");
    std::set<std::string> names;
    for (const char* file : {"resources/Textavo/dialogs.xrc", "resources/Textavo/elements.xrc"}) {
        // The names come from the source files, the windows from the loaded resources, so an entry
        // that is in the source but does not load is noticed. The iterator points into this
        // string, which has to outlive it.
        const std::string text = test::ReadFile(test::SourceDir() / file);
        for (std::sregex_iterator it(text.begin(), text.end(), top), end; it != end; ++it) {
            const wxString kind = (*it)[1].str(), name = (*it)[2].str();
            SCOPED_TRACE(name.utf8_string());
            names.insert(name.utf8_string());
            // A failed load and an object that is no window both end as null here.
            auto* window = dynamic_cast<wxWindow*>(wxXmlResource::Get()->LoadObject(frame, name, kind));
            ASSERT_TRUE(window);
            if (name.StartsWith("IDD_HTML_")) {
                EXPECT_TRUE(XRCCTRL(*window, "IDC_CODE", wxTextCtrl));
                EXPECT_TRUE(window->FindWindow(wxID_OK));
            }
            window->Destroy();
        }
    }
    // The sixteen element dialogs, New and the Font page.
    EXPECT_EQ(names.size(), 18u);
    // Destroying a top-level window is deferred, so pending work is run once afterwards; the test
    // has no event loop of its own to do it.
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

}  // namespace
}  // namespace orv::textavo
