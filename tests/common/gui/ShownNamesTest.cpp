// A file name is bytes until the screen: what the user reads of a name, the name a toolkit call
// opens, and the name the user chose back, for names that are not UTF-8 as well as those that are.
#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/mdi.h>
#include <wx/panel.h>
#include <wx/strconv.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/Process.h"
#include "common/gui/ChangeMark.h"
#include "common/gui/ShownText.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct NameRow {
    const char* what;
    std::string name;
    std::string readable;  // a part the shown text holds
};

// Events and idle passes handled for a while.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
}

std::vector<NameRow> Names() {
    return {
        {"Latin-1", "r\xe9sum\xe9.txt", "sum"},
        {"a lone continuation byte",
         "a\x80"
         "b.txt",
         "b.txt"},
        {"a newline", "two\nlines.txt", "lines.txt"},
        {"255 bytes", std::string(251, 'n') + ".txt", "nnnn.txt"},
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac.txt", "caf\xc3\xa9 \xe2\x82\xac.txt"},
    };
}

TEST(ShownNames, EveryNameIsShownReadableAndOpensAsTheSameBytes) {
    wxInitializer init;
    ASSERT_TRUE(init.IsOk()) << "no display";
    test::ScratchDir dir;
    for (const NameRow& r : Names()) {
        SCOPED_TRACE(r.what);
        const fs::path path = dir / r.name;
        test::WriteFile(path, "the bytes of " + r.name);

        // Shown: never empty, with the readable part of the name.
        const wxString shownName = gui::ShownFileName(path);
        const wxString shownPath = gui::ShownPath(path);
        ASSERT_FALSE(shownName.empty());
        EXPECT_NE(shownName.utf8_string().find(r.readable), std::string::npos) << shownName.utf8_string();
        EXPECT_NE(shownPath.utf8_string().find(r.readable), std::string::npos);
        EXPECT_NE(shownPath.utf8_string().find(dir.Path().filename().string()), std::string::npos);
        // A message holding the name shows the name and the rest of the message.
        const wxString message = gui::ShownText("Delete '" + path.string() + "'?");
        EXPECT_TRUE(message.StartsWith("Delete '")) << message.utf8_string();
        EXPECT_NE(message.utf8_string().find(r.readable), std::string::npos);

        // Given to the toolkit, the name reaches the same file, and comes back as its bytes.
        const wxString forToolkit = gui::ToolkitFileName(path);
        ASSERT_FALSE(forToolkit.empty());
        EXPECT_TRUE(wxFileExists(forToolkit));
        wxFFile file(forToolkit, "rb");
        ASSERT_TRUE(file.IsOpened());
        wxString content;
        ASSERT_TRUE(file.ReadAll(&content, wxConvISO8859_1));
        EXPECT_EQ(content.length(), ("the bytes of " + r.name).size());
        EXPECT_EQ(gui::PathFromToolkit(forToolkit).native(), path.native());
        EXPECT_EQ(gui::PathFromToolkit(gui::ToolkitFileName(r.name)).native(), r.name);

        // A file URI is ASCII and names the same bytes.
        const std::string uri = gui::ToolkitFileUri(path).utf8_string();
        ASSERT_TRUE(uri.starts_with("file:///")) << uri;
        EXPECT_EQ(uri.find_first_of("\n\x80\xe9"), std::string::npos) << uri;
    }
    // A name the user typed is its UTF-8 bytes.
    EXPECT_EQ(gui::PathFromToolkit(wxString::FromUTF8("caf\xc3\xa9.txt")).native(), "caf\xc3\xa9.txt");
    EXPECT_FALSE(gui::ShownText("\xff").empty());
}

// Any byte string goes to the toolkit and comes back as the same bytes, whichever file-name
// conversion the toolkit was started with (UTF-8, or the locale's Latin-1): the text is Unicode
// (every toolkit call takes it), the toolkit's own conversion (its file dialogs) turns it into the
// same bytes, and PathFromToolkit gives them back.
TEST(ShownNames, EveryByteStringComesBackFromTheToolkit) {
    wxInitializer init;
    ASSERT_TRUE(init.IsOk()) << "no display";
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"0xFE and six continuation bytes", "\xfe\x82\x80\x80\x80\x80\x80.txt"},
        {"0xFE and six low continuation bytes", "a\xfe\x80\x80\x80\x80\x80\x80"},
        {"0xFF", "\xff"},
        {"a five-byte form", "\xf8\x88\x80\x80\x80.txt"},
        {"lone continuation bytes", "\x80\xbf.\xa0"},
        {"a cut sequence at the end", "caf\xc3"},
        {"overlong forms", "\xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf \xc1\xbf"},
        {"a surrogate", "\xed\xa0\x80\xed\xbf\xbf"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"the mark of a byte, as UTF-8", "\xf4\x80\x83\xa9.txt"},
        {"the shown escape form", "r\\xE9sum\\xE9.txt"},
        {"Latin-1", "r\xe9sum\xe9.txt"},
        {"a line break", "two\nlines"},
        {"valid UTF-8 up to U+10FFFF", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"255 bytes",
         []() {
             std::string s;
             for (int i = 0; i < 85; ++i) s += "\xe9\xc3\xa9";
             return s;
         }()},
    };
    wxConvBrokenFileNames utf8("UTF-8"), latin1("ISO-8859-1");
    wxMBConv* const started = wxConvFileName;
    for (wxMBConv* conversion : {static_cast<wxMBConv*>(&utf8), static_cast<wxMBConv*>(&latin1)}) {
        SCOPED_TRACE(conversion == &utf8 ? "UTF-8 file names" : "Latin-1 file names");
        wxConvFileName = conversion;
        for (const auto& r : rows) {
            SCOPED_TRACE(r.what);
            const wxString text = gui::ToolkitFileName(r.bytes);
            ASSERT_FALSE(text.empty());
            for (wxUniChar c : text) {
                const uint32_t v = c.GetValue();
                EXPECT_TRUE(v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) << std::hex << v;
            }
            EXPECT_EQ(gui::PathFromToolkit(text).native(), r.bytes);
            const wxCharBuffer toolkit = text.mb_str(*wxConvFileName);
            EXPECT_EQ(std::string(toolkit.data(), toolkit.length()), r.bytes);
        }
        // A name the user typed is its UTF-8 bytes, also one the toolkit's character set lacks.
        EXPECT_EQ(gui::PathFromToolkit(wxString::FromUTF8("\xe2\x82\xac.txt")).native(), "\xe2\x82\xac.txt");
    }
    wxConvFileName = started;
}

// Every byte string of one and two bytes (and longer ones) goes to the toolkit and comes back as
// the same bytes whatever the process locale is: the probe starts the toolkit as the programs do,
// in the C, a UTF-8 and a Latin-1 locale the environment names, so the toolkit picks its file-name
// conversion from that locale itself.
TEST(ShownNames, EveryByteStringComesBackUnderEveryProcessLocale) {
    if (!std::getenv("DISPLAY")) ORV_SKIP_MISSING() << "no display";
    const struct {
        const char* locale;
        const char* fileNames;  // G_FILENAME_ENCODING, or none
        const char* codeset;
    } rows[] = {
        {"C", nullptr, "ANSI_X3.4-1968"},
        {"C.UTF-8", nullptr, "UTF-8"},
        {"de_DE", nullptr, "ISO-8859-1"},
        {"en_US.ISO-8859-15", nullptr, "ISO-8859-15"},
        // File names in another set than the locale's, both ways.
        {"de_DE", "UTF-8", "ISO-8859-1"},
        {"C.UTF-8", "ISO-8859-1", "UTF-8"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.locale) + " " + (r.fileNames ? r.fileNames : "-"));
        orv::test::ScopedEnv all("LC_ALL", r.locale), lang("LANG", r.locale), broken("G_BROKEN_FILENAMES", nullptr);
        std::optional<orv::test::ScopedEnv> files;
        if (r.fileNames)
            files.emplace("G_FILENAME_ENCODING", r.fileNames);
        else
            files.emplace("G_FILENAME_ENCODING", nullptr);
        int status = -1;
        const auto out = orv::RunProcessCapture({ORV_NAME_ROUND_TRIP_PROBE}, &status);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(status, 0) << *out;
        // The locale is there (the system's locales are installed), else the row proves nothing.
        EXPECT_EQ(*out, std::string("codeset=") + r.codeset + " names=65288 failed=0\n");
    }
}

// A document window whose document does not mark its own caption: the mark follows the document.
TEST(ShownNames, TheChangeMarkFollowsTheDocument) {
    wxInitializer init;
    ASSERT_TRUE(init.IsOk()) << "no display";
    auto* frame = new wxMDIParentFrame(nullptr, wxID_ANY, "Orvella", wxDefaultPosition, wxSize(600, 400));
    frame->Show();
    auto* child = new wxMDIChildFrame(frame, wxID_ANY, gui::ShownText("r\xe9sum\xe9.jpg"));
    auto* view = new wxPanel(child);
    child->Show();
    bool modified = false;
    gui::FollowChangeMark(view, [&modified] { return modified; });
    const wxString plain = child->GetTitle();
    Settle();
    EXPECT_EQ(child->GetTitle(), plain);
    modified = true;
    Settle();
    EXPECT_EQ(child->GetTitle(), plain + " *");
    EXPECT_EQ(frame->GetTitle(), "* Orvella");
    modified = false;
    Settle();
    EXPECT_EQ(child->GetTitle(), plain);
    EXPECT_EQ(frame->GetTitle(), "Orvella");
    // Closed with its change unsaved, the window takes its mark off the main caption.
    modified = true;
    Settle();
    ASSERT_EQ(frame->GetTitle(), "* Orvella");
    child->Destroy();
    Settle();
    EXPECT_EQ(frame->GetTitle(), "Orvella");
    frame->Destroy();
    Settle();
}

}  // namespace
}  // namespace orv
