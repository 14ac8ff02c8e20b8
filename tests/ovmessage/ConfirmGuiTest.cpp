// Confirm File Replace: the five lines, each button's answer and the close box.
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <filesystem>

#include "ovmessage/OVMessage.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

using namespace orv::ovmessage::test;

// Runs `act` on the Confirm dialog once its modal loop runs.
class WhenModal : public wxTimer {
public:
    // Ticks every 20 ms. The timer has to start before Confirm is called, since that call does not
    // return until the dialog is answered and the ticks arrive inside its modal loop.
    explicit WhenModal(std::function<void(wxDialog*)> act) : act_(std::move(act)) { Start(20); }
    void Notify() override {
        wxDialog* d = FindDialog("ConfirmReplaceDlg");
        // A tick that comes before the dialog exists or is modal does nothing and leaves the next
        // one to try again.
        if (!d || !d->IsModal() || done_) return;
        // Marked and stopped before the action runs, so a tick delivered during the action cannot
        // press a second button.
        done_ = true;
        Stop();
        act_(d);
    }
    // Run() reads this afterwards to prove that the dialog really came up and the action took
    // place.
    bool done_ = false;

private:
    std::function<void(wxDialog*)> act_;
};

struct ConfirmTest : testing::Test {
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "owner");
        frame->Show();
        existing = dir / "photo.jpg";
        std::FILE* f = std::fopen(existing.c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
        // 5 << 30 is 5,368,709,120, more than 32 bits can hold, so a size cut to 32 bits would
        // show as a different number.
        std::filesystem::resize_file(existing, 5ull << 30);  // sparse
        entry.unpackedSize = 0;
        entry.dateText = "12/31/99 23:59";
    }
    void TearDown() override {
        frame->Destroy();
        Settle();
    }
    // Opens the dialog, lets the timer perform the action and returns Confirm's number. The timer
    // is a local that outlives the modal call and goes away with this function, so each Run starts
    // with a fresh one.
    int Run(const std::filesystem::path& path, std::function<void(wxDialog*)> act) {
        WhenModal when(std::move(act));
        int r = Confirm(path.c_str(), &entry, frame);
        EXPECT_TRUE(when.done_);
        return r;
    }
    // Hands the click straight to the button's event handler, so neither mouse nor keyboard focus
    // matters. It returns void because ASSERT_TRUE can only leave such a function.
    static void Press(wxDialog* d, int id) {
        wxWindow* b = d->FindWindow(id);
        ASSERT_TRUE(b);
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(ev);
    }
    orv::test::ScratchDir dir;
    std::filesystem::path existing;
    archives::ZIPINFO entry;
    wxFrame* frame = nullptr;
};

TEST_F(ConfirmTest, ShowsBothFilesAndAnswersEachButton) {
    std::map<std::string, std::string> lines;
    // The labels are copied while the dialog is open, and the copies are compared once it has
    // closed.
    int r = Run(existing, [&](wxDialog* d) {
        for (const char* name : {"existsLine", "existingSize", "existingDate", "entrySize", "entryDate"})
            lines[name] = LabelOf(d, name);
        EXPECT_EQ(d->GetParent(), frame);
        Screenshot("confirm");
        Press(d, wxID_YES);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(lines["existsLine"], "The file '" + existing.string() + "' already exists.");
    EXPECT_EQ(lines["existingSize"], "5,368,709,120 bytes");
    EXPECT_EQ(lines["existingDate"].rfind("modified on ", 0), 0u);
    EXPECT_EQ(lines["entrySize"], "0 bytes");
    // The date follows the user's own format, so only the time is looked for.
    EXPECT_NE(lines["entryDate"].find("23:59"), std::string::npos) << lines["entryDate"];

    struct Case {
        const char* name;
        int result;
    };
    for (auto c :
         {Case{"wxID_YES", 0}, Case{"yesToAll", 1}, Case{"wxID_NO", 2}, Case{"noToAll", 3}, Case{"wxID_CANCEL", 4}}) {
        // XRC ids are handed out at run time, so the buttons are found by name; the stock wxID_
        // names resolve to their fixed ids.
        int id = wxXmlResource::GetXRCID(c.name);
        EXPECT_EQ(Run(existing, [&](wxDialog* d) { Press(d, id); }), c.result) << c.name;
    }
    // The close box.
    EXPECT_EQ(Run(existing, [](wxDialog* d) { d->Close(); }), 4);
}

TEST_F(ConfirmTest, PathsThatAreNotPlainFiles) {
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    std::filesystem::create_directory(dir / "folder");
    // There is no month 13, so this text cannot be read as a date and has to appear unchanged
    // after "modified on ".
    entry.dateText = "13/45/99 25:61";
    for (auto path : {dir / "missing", dir / "dangling", dir / "folder"}) {
        std::string size, date, entryDate;
        int r = Run(path, [&](wxDialog* d) {
            size = LabelOf(d, "existingSize");
            date = LabelOf(d, "existingDate");
            entryDate = LabelOf(d, "entryDate");
            Press(d, wxID_NO);
        });
        EXPECT_EQ(r, 2);
        EXPECT_EQ(entryDate, "modified on 13/45/99 25:61");
        // A folder has a size of its own that depends on the file system, so the test only asks
        // that one is shown. A missing path and a link to nowhere leave both lines empty.
        if (path.filename() == "folder") {
            EXPECT_NE(size, "");
        } else {
            EXPECT_EQ(size, "") << path;
            EXPECT_EQ(date, "") << path;
        }
    }
}

}  // namespace
}  // namespace orv::ovmessage
