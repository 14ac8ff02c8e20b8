// The element code dialogs in real windows: each one confirmed as it opens gives the markup of
// its fields' starting values, and a picture chosen in the image dialog fills in its size.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <string>

#include "editorapp/ElementDialogs.h"
#include "editorapp/TextavoTexts.h"
#include "platform/profile/Profile.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"

namespace orv::textavo {
namespace {

std::optional<std::string> Answer(ElementDialog kind, const CodeContext& ctx, plat::Profile& profile,
                                  std::function<void(wxDialog&)> fill = {}) {
    std::vector<std::function<void(wxDialog&)>> steps;
    if (fill) steps.push_back(fill);
    steps.push_back([](wxDialog& d) { test::ClickButton(d, wxID_OK); });
    test::AnswerModal<wxDialog> answer(steps);
    return RunElementDialog(nullptr, kind, ctx, profile);
}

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
        EXPECT_EQ(Answer(r.kind, ctx, profile), r.want);
    }
}

TEST_F(ElementDialogs, CancelGivesNoCode) {
    test::AnswerModal<wxDialog> answer({[](wxDialog& d) { test::ClickButton(d, wxID_CANCEL); }});
    EXPECT_EQ(RunElementDialog(nullptr, ElementDialog::Table, {}, profile), std::nullopt);
}

TEST_F(ElementDialogs, APictureChosenAsImageSourceFillsInItsSize) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    const auto pic = dir / "a b.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 31x17 xc:red '" + pic.string() + "'").c_str()), 0);
    const std::optional<std::string> code =
        Answer(ElementDialog::Image, CodeContext{dir.Path()}, profile, [&](wxDialog& d) {
            // The first text field is the source.
            for (wxWindow* w : d.GetChildren())
                if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
                    t->SetValue(wxString::FromUTF8(pic.string()));
                    break;
                }
        });
    EXPECT_EQ(code, "<IMG src=\"a%20b.png\" width=31 height=17>");
}

}  // namespace
}  // namespace orv::textavo
