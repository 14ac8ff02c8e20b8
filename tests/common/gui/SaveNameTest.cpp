// The name a save dialog gave back, with its default extension: the user is asked again when the
// extension makes it the name of a file that is there.
#include "common/gui/SaveName.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <vector>

#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Answers every message box and notes its text.
class Answers : public wxModalDialogHook {
public:
    int answer = wxID_NO;
    std::vector<std::string> asked;
    // The hook is active for as long as the object lives.
    Answers() { Register(); }
    ~Answers() override { Unregister(); }
    // A result other than wxID_NONE keeps the dialog from being shown and becomes what ShowModal
    // returns, so no row waits for a user. Only message boxes are noted, but any dialog gets the
    // answer.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) asked.push_back(box->GetMessage().utf8_string());
        return answer;
    }
    void Exit(wxDialog*) override {}
};

TEST(SaveName, TheExtendedNameOfAnExistingFileIsAskedAbout) {
    wxInitializer init;
    ASSERT_TRUE(init.IsOk()) << "no display";
    test::ScratchDir dir;
    // The last entry makes "folder.txt" a folder, for the row where a folder is in the way.
    for (const char* name : {"list.txt", "t.PAL", "fix.lev", "folder.txt/inner"}) {
        fs::create_directories((dir / name).parent_path());
        test::WriteFile(dir / name, "kept");
    }
    struct Row {
        const char* name;
        const char* typed;
        const char* extension;
        ExtensionRule rule;
        int answer;
        const char* result;  // nullptr: nothing is to be written
        bool asked;
    };
    // The first rule adds the extension only to a name that has none, so "notes.md" stays. The
    // second adds it unless the name already ends with it in any case: "fix.old" becomes
    // "fix.old.lev", while "fix.LEV" stays.
    const ExtensionRule none = ExtensionRule::kWhenNone, ends = ExtensionRule::kUnlessEndsWithIt;
    const Row rows[] = {
        {"extended name exists, No keeps it", "list", ".txt", none, wxID_NO, nullptr, true},
        {"extended name exists, Yes replaces it", "list", ".txt", none, wxID_YES, "list.txt", true},
        {"other case of the extension added", "t", ".PAL", ends, wxID_NO, nullptr, true},
        {"another extension gets the kind's", "fix.old", ".lev", ends, wxID_NO, "fix.old.lev", false},
        {"name typed with its extension: the dialog asked", "list.txt", ".txt", none, wxID_NO, "list.txt", false},
        {"extension in another case counts", "fix.LEV", ".lev", ends, wxID_NO, "fix.LEV", false},
        {"any extension keeps the name", "notes.md", ".txt", none, wxID_NO, "notes.md", false},
        {"nothing there", "fresh", ".txt", none, wxID_NO, "fresh.txt", false},
        {"a folder there counts", "folder", ".txt", none, wxID_NO, nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new object for each row, so `asked` starts empty.
        Answers answers;
        answers.answer = r.answer;
        const std::optional<fs::path> got = SaveNameWithExtension(nullptr, dir / r.typed, r.extension, r.rule);
        EXPECT_EQ(got.has_value(), r.result != nullptr);
        if (got && r.result) EXPECT_EQ(*got, dir / r.result);
        // Stops the test on a mismatch, because the next check reads the first entry.
        ASSERT_EQ(answers.asked.size(), r.asked ? 1u : 0u);
        // The question must name the file with its extension added, not the name as typed.
        if (r.asked) EXPECT_NE(answers.asked[0].find((dir / r.typed).string() + r.extension), std::string::npos);
    }
    // Even the row answered Yes only returns the name; the file's content is untouched.
    EXPECT_EQ(test::ReadFile(dir / "list.txt"), "kept");
}

}  // namespace
}  // namespace orv
