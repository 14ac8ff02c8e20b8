// The way back from the toolkit's choosers and path boxes: a name the program proposed and the
// user accepted comes back as the bytes proposed, whatever they are; a name the user typed in
// UTF-8 is that name. The toolkit's own chooser is shown and answered as a user would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct ChosenName {
    const char* what;
    std::string name;
};

std::vector<ChosenName> ChosenNames() {
    return {
        {"Latin-1", "caf\xe9.txt"},
        {"a lone continuation byte",
         "a\x80"
         "b.txt"},
        {"a newline", "two\nlines.txt"},
        {"255 bytes", std::string(251, 'n') + ".txt"},
        {"valid UTF-8", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac.txt"},
    };
}

// Answers the toolkit's file chooser when it shows, as a user would: `act` runs on it once it
// shows the proposal, then it is accepted. A toolkit message box met meanwhile ("Invalid file
// name") is counted and closed, and the chooser cancelled.
class ChooserUser {
public:
    explicit ChooserUser(std::function<void(GtkFileChooser*)> act = {}) : act_(std::move(act)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        timer_.Start(50);
    }
    ~ChooserUser() { timer_.Stop(); }
    int errorBoxes = 0;
    int accepted = 0;

private:
    void Look() {
        GList* all = gtk_window_list_toplevels();
        GtkWidget* chooser = nullptr;
        for (GList* l = all; l; l = l->next) {
            auto* w = static_cast<GtkWidget*>(l->data);
            if (!gtk_widget_get_visible(w)) continue;
            if (GTK_IS_MESSAGE_DIALOG(w)) {
                ++errorBoxes;
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
                cancel_ = true;
            } else if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
                chooser = w;
            }
        }
        g_list_free(all);
        if (!chooser) return;
        if (cancel_ || ++ticks_ > 200) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return;
        }
        if (ticks_ < 6) return;  // the folder is read in a moment
        if (ticks_ == 6 && act_) act_(GTK_FILE_CHOOSER(chooser));
        if (ticks_ == 8) {
            ++accepted;
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        }
    }

    std::function<void(GtkFileChooser*)> act_;
    wxTimer timer_;
    int ticks_ = 0;
    bool cancel_ = false;
};

class PathChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_.IsOk()) << "no display";
        frame_ = new wxFrame(nullptr, wxID_ANY, "Orvella");
        frame_->Show();
        folder_ = dir_ / "dossier\xe9";
        fs::create_directory(folder_);
    }
    void TearDown() override {
        if (frame_) frame_->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // The names in the test's folder, as bytes: nothing is written anywhere else.
    std::vector<std::string> Listing() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_.Path())) out.push_back(e.path().native());
        std::sort(out.begin(), out.end());
        return out;
    }

    wxInitializer init_;
    test::ScratchDir dir_;
    fs::path folder_;
    wxFrame* frame_ = nullptr;
};

TEST_F(PathChooserTest, AProposedNameAcceptedInASaveComesBackAsItsBytes) {
    for (const ChosenName& r : ChosenNames()) {
        SCOPED_TRACE(r.what);
        ChooserUser user;
        gui::FileChoice choice{"Save As", folder_, r.name, "All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
        const std::optional<fs::path> chosen = gui::ChooseFile(frame_, choice);
        EXPECT_EQ(user.errorBoxes, 0);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->native(), (folder_ / r.name).native());
    }
    // The chooser made nothing on its way.
    EXPECT_EQ(Listing(), std::vector<std::string>{folder_.native()});
}

TEST_F(PathChooserTest, AProposedNameTypedAroundKeepsTheBytesOfTheProposal) {
    for (const ChosenName& r : ChosenNames()) {
        SCOPED_TRACE(r.what);
        if (r.name.size() + 6 > 255) continue;  // the longer name is no name the file system takes
        // The user types before the proposed name, which stays in the name box as it was shown.
        ChooserUser user([](GtkFileChooser* c) {
            gchar* shown = gtk_file_chooser_get_current_name(c);
            const std::string edited = std::string("copie-") + (shown ? shown : "");
            g_free(shown);
            gtk_file_chooser_set_current_name(c, edited.c_str());
        });
        gui::FileChoice choice{"Save As", folder_, r.name, "All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
        const std::optional<fs::path> chosen = gui::ChooseFile(frame_, choice);
        EXPECT_EQ(user.errorBoxes, 0);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->native(), (folder_ / ("copie-" + r.name)).native());
    }
}

TEST_F(PathChooserTest, AFileSelectedInAnOpenAndAFolderComeBackAsTheirBytes) {
    for (const ChosenName& r : ChosenNames()) {
        SCOPED_TRACE(r.what);
        test::WriteFile(folder_ / r.name, "x");
        ChooserUser user;
        gui::FileChoice choice{"Open", folder_, r.name, "All files|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        const std::optional<fs::path> chosen = gui::ChooseFile(frame_, choice);
        EXPECT_EQ(user.errorBoxes, 0);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->native(), (folder_ / r.name).native());
    }
    ChooserUser user;
    const std::optional<fs::path> folder = gui::ChooseFolder(frame_, "Folder", folder_);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->native(), folder_.native());
}

TEST_F(PathChooserTest, ANameTypedInUtf8IsThatName) {
    // Typed over the proposal, and typed into the folder that is not UTF-8.
    ChooserUser user([](GtkFileChooser* c) { gtk_file_chooser_set_current_name(c, "new caf\xc3\xa9.txt"); });
    gui::FileChoice choice{"Save As", folder_, "caf\xe9.txt", "All files|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT};
    const std::optional<fs::path> chosen = gui::ChooseFile(frame_, choice);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->native(), (folder_ / "new caf\xc3\xa9.txt").native());
    EXPECT_EQ(user.errorBoxes, 0);
}

TEST_F(PathChooserTest, CancelGivesNothing) {
    ChooserUser user([](GtkFileChooser* c) {
        gtk_dialog_response(GTK_DIALOG(gtk_widget_get_toplevel(GTK_WIDGET(c))), GTK_RESPONSE_CANCEL);
    });
    gui::FileChoice choice{"Save As", folder_, "caf\xe9.txt", "All files|*", wxFD_SAVE};
    EXPECT_FALSE(gui::ChooseFile(frame_, choice).has_value());
}

TEST_F(PathChooserTest, APathBoxGivesBackThePathItWasGivenOrTheTextTyped) {
    auto* text = new wxTextCtrl(frame_, wxID_ANY);
    gui::PathBox box(text);
    for (const ChosenName& r : ChosenNames()) {
        SCOPED_TRACE(r.what);
        box.Set(folder_ / r.name);
        EXPECT_EQ(box.Get().native(), (folder_ / r.name).native());
        EXPECT_FALSE(box.Empty());
    }
    // Text the user typed, in a folder of the box's path.
    box.Set(folder_);
    text->AppendText(wxString::FromUTF8("/caf\xc3\xa9"));
    EXPECT_EQ(box.Get().native(), folder_.native() + "/caf\xc3\xa9");
    text->ChangeValue(wxString::FromUTF8("/tmp/\xe2\x82\xac"));
    EXPECT_EQ(box.Get().native(), "/tmp/\xe2\x82\xac");
    text->ChangeValue(wxString());
    EXPECT_TRUE(box.Empty());
}

}  // namespace
}  // namespace orv
