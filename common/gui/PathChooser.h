// The way back from the toolkit for a path: every file and folder chooser and every text box that
// holds a path is reached through here, so no dialog's or box's text becomes a path anywhere else.
//
// A chooser is given a folder and a proposed name as paths and gives back a path (nothing after
// Cancel). The folder is handed over as its bytes and the name as its ToolkitFileName text (the
// name box holds only text). The answer is read as the toolkit's file-name bytes, never as the
// dialog's text (which is empty for a path that is not UTF-8): a proposal the user accepted
// unchanged comes back as the very bytes that were proposed, the text of a byte that is not UTF-8
// typed around turns back to that byte, and a name the user typed that is valid UTF-8 is that name.
// tests/support/check-shown-names.py fails on code that reads a chooser or a path box another way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/string.h>

class wxTextEntry;
class wxWindow;

namespace orv::gui {

// The path `text` stands for, `given` being the path the text was made from (empty: none): `given`
// itself when the text is still the one it was shown as, else the text's path.
std::filesystem::path PathOfToolkitText(const std::filesystem::path& given, const wxString& text);

// A file dialog (the toolkit's or one derived from it) made with no folder and no name: the
// chooser proposes them and reads the answer.
class FileChooser {
public:
    FileChooser(wxFileDialog& dialog, std::filesystem::path folder, std::filesystem::path name = {});

    // Shows the dialog; the chosen path, or nothing after Cancel. A save with
    // wxFD_OVERWRITE_PROMPT asks before a file the toolkit did not ask about is taken.
    std::optional<std::filesystem::path> Choose();
    // The same, for a dialog the caller has shown itself and that ended with OK.
    std::optional<std::filesystem::path> Chosen();
    // The same for a dialog made with wxFD_MULTIPLE.
    std::optional<std::vector<std::filesystem::path>> ChooseMany();

private:
    // The path of the toolkit's answer `bytes`.
    std::filesystem::path Answer(const std::string& bytes) const;
    // Each path chosen, with the bytes the toolkit answered (empty when it gave text only).
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> Answers() const;

    wxFileDialog& dialog_;
    std::filesystem::path folder_;
    std::filesystem::path name_;
};

// The toolkit's file dialog: `style` is wxFD_OPEN or wxFD_SAVE with its flags.
struct FileChoice {
    wxString title;
    std::filesystem::path folder;  // empty: the toolkit's choice
    std::filesystem::path name;    // the proposed name (a save) or the file selected (an open)
    wxString wildcard = wxFileSelectorDefaultWildcardStr;
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    int filterIndex = 0;  // the filter shown first; after a choice, the one chosen
};
std::optional<std::filesystem::path> ChooseFile(wxWindow* parent, FileChoice& choice);
std::optional<std::vector<std::filesystem::path>> ChooseFiles(wxWindow* parent, FileChoice& choice);

// The toolkit's folder dialog, opened on `start`.
std::optional<std::filesystem::path> ChooseFolder(wxWindow* parent, const wxString& title,
                                                  const std::filesystem::path& start,
                                                  long style = wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);

// A text box (a text field or a combo box's field) that holds a path: Set shows a path in it,
// Get reads the path back, the path it was given while its text is unchanged.
class PathBox {
public:
    PathBox() = default;
    explicit PathBox(wxTextEntry* box) : box_(box) {}
    void Attach(wxTextEntry* box) { box_ = box; }
    wxTextEntry* Box() const { return box_; }

    void Set(const std::filesystem::path& path);
    std::filesystem::path Get() const;
    bool Empty() const;

private:
    wxTextEntry* box_ = nullptr;
    std::filesystem::path given_;
};

}  // namespace orv::gui
