#include "common/gui/PathChooser.h"

#include <gtk/gtk.h>
#include <wx/textentry.h>

#include <string>
#include <system_error>

#include "common/gui/SaveName.h"
#include "common/gui/ShownText.h"

namespace orv::gui {

namespace fs = std::filesystem;

namespace {

GtkFileChooser* ChooserOfDialog(wxWindow& dialog) {
    GtkWidget* widget = dialog.GetHandle();
    return widget && GTK_IS_FILE_CHOOSER(widget) ? GTK_FILE_CHOOSER(widget) : nullptr;
}

fs::path AbsoluteFolder(const fs::path& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

// The paths the toolkit's chooser accepted, as the file-name bytes it holds (the toolkit's text
// of a name that is not UTF-8 is none the file dialog's own answer can give back).
std::vector<std::string> ToolkitAnswerBytes(GtkFileChooser* chooser) {
    std::vector<std::string> out;
    if (!chooser) return out;
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* i = list; i; i = i->next)
        if (i->data) out.emplace_back(static_cast<const char*>(i->data));
    g_slist_free_full(list, g_free);
    return out;
}

// The bytes the toolkit gives back for `path` proposed and accepted unchanged: the folder as it
// is, the name as the UTF-8 of the text it was shown as.
std::string ProposalAsAnswered(const fs::path& folder, const fs::path& name) {
    if (name.empty()) return folder.native();
    const std::string shown(ToolkitFileName(name).utf8_str());
    return (folder / shown).native();
}

}  // namespace

fs::path PathOfToolkitText(const fs::path& given, const wxString& text) {
    if (!given.empty() && text == ToolkitFileName(given)) return given;
    return PathFromToolkit(text);
}

FileChooser::FileChooser(wxFileDialog& dialog, fs::path folder, fs::path name)
    : dialog_(dialog), folder_(std::move(folder)), name_(std::move(name)) {
    // A proposed name with folders in it: its folder is where the chooser opens.
    if (name_.has_parent_path()) {
        folder_ = folder_.empty() ? name_.parent_path() : folder_ / name_.parent_path();
        name_ = name_.filename();
    }
    // No folder: the current one, as the toolkit's dialog takes it.
    std::error_code ec;
    folder_ = folder_.empty() ? fs::current_path(ec) : AbsoluteFolder(folder_);
    GtkFileChooser* chooser = ChooserOfDialog(dialog_);
    const bool save = dialog_.HasFlag(wxFD_SAVE);
    if (chooser) {
        // The folder is a file name the toolkit takes as its bytes. The name box holds text,
        // so the name goes there as the text of its bytes (a byte that is not UTF-8 shows as
        // an odd sign) and comes back as the same bytes.
        if (!folder_.empty()) gtk_file_chooser_set_current_folder(chooser, folder_.c_str());
        if (!name_.empty()) {
            if (save)
                gtk_file_chooser_set_current_name(chooser, ToolkitFileName(name_).utf8_str());
            else
                gtk_file_chooser_set_filename(chooser, (folder_ / name_).c_str());
        }
    } else {
        if (!folder_.empty()) dialog_.SetDirectory(ToolkitFileName(folder_));
        if (!name_.empty()) dialog_.SetFilename(ToolkitFileName(name_));
    }
}

fs::path FileChooser::Answer(const std::string& bytes) const {
    if (!name_.empty() && bytes == ProposalAsAnswered(folder_, name_)) return folder_ / name_;
    return PathFromToolkitBytes(bytes);
}

std::vector<std::pair<fs::path, fs::path>> FileChooser::Answers() const {
    std::vector<std::pair<fs::path, fs::path>> out;
    if (GtkFileChooser* chooser = ChooserOfDialog(dialog_)) {
        for (const std::string& bytes : ToolkitAnswerBytes(chooser)) out.emplace_back(Answer(bytes), fs::path(bytes));
        return out;
    }
    wxArrayString texts;
    if (dialog_.HasFlag(wxFD_MULTIPLE))
        dialog_.GetPaths(texts);
    else
        texts.push_back(dialog_.GetPath());
    const fs::path proposal = name_.empty() ? fs::path() : folder_ / name_;
    for (const wxString& text : texts) out.emplace_back(PathOfToolkitText(proposal, text), fs::path());
    return out;
}

std::optional<fs::path> FileChooser::Choose() {
    if (dialog_.ShowModal() != wxID_OK) return std::nullopt;
    return Chosen();
}

std::optional<fs::path> FileChooser::Chosen() {
    const std::vector<std::pair<fs::path, fs::path>> answers = Answers();
    if (answers.empty() || answers.front().first.empty()) return std::nullopt;
    const auto& [chosen, asked] = answers.front();
    if (dialog_.HasFlag(wxFD_SAVE) && dialog_.HasFlag(wxFD_OVERWRITE_PROMPT)) {
        // The toolkit asked about the name as it knew it; a proposal taken back as its own
        // bytes is another name there, and a file under it is not replaced without a question.
        if (!MayReplaceExtendedName(dialog_.GetParent(), asked.empty() ? chosen : asked, chosen)) return std::nullopt;
    }
    return chosen;
}

std::optional<std::vector<fs::path>> FileChooser::ChooseMany() {
    if (dialog_.ShowModal() != wxID_OK) return std::nullopt;
    std::vector<fs::path> paths;
    for (auto& [chosen, asked] : Answers())
        if (!chosen.empty()) paths.push_back(std::move(chosen));
    if (paths.empty()) return std::nullopt;
    return paths;
}

std::optional<fs::path> ChooseFile(wxWindow* parent, FileChoice& choice) {
    wxFileDialog dialog(parent, choice.title, wxString(), wxString(), choice.wildcard, choice.style);
    if (choice.filterIndex > 0) dialog.SetFilterIndex(choice.filterIndex);
    FileChooser chooser(dialog, choice.folder, choice.name);
    std::optional<fs::path> chosen = chooser.Choose();
    if (chosen) choice.filterIndex = dialog.GetFilterIndex();
    return chosen;
}

std::optional<std::vector<fs::path>> ChooseFiles(wxWindow* parent, FileChoice& choice) {
    wxFileDialog dialog(parent, choice.title, wxString(), wxString(), choice.wildcard, choice.style | wxFD_MULTIPLE);
    if (choice.filterIndex > 0) dialog.SetFilterIndex(choice.filterIndex);
    FileChooser chooser(dialog, choice.folder, choice.name);
    std::optional<std::vector<fs::path>> chosen = chooser.ChooseMany();
    if (chosen) choice.filterIndex = dialog.GetFilterIndex();
    return chosen;
}

std::optional<fs::path> ChooseFolder(wxWindow* parent, const wxString& title, const fs::path& start, long style) {
    wxDirDialog dialog(parent, title, wxString(), style);
    const fs::path folder = AbsoluteFolder(start);
    if (!folder.empty()) {
        if (GtkFileChooser* chooser = ChooserOfDialog(dialog))
            gtk_file_chooser_set_current_folder(chooser, folder.c_str());
        else
            dialog.SetPath(ToolkitFileName(folder));
    }
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    fs::path chosen;
    if (GtkFileChooser* chooser = ChooserOfDialog(dialog)) {
        const std::vector<std::string> answers = ToolkitAnswerBytes(chooser);
        if (!answers.empty())
            chosen = answers.front() == folder.native() ? folder : PathFromToolkitBytes(answers.front());
    } else {
        chosen = PathOfToolkitText(folder, dialog.GetPath());
    }
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

void PathBox::Set(const fs::path& path) {
    given_ = path;
    if (box_) box_->ChangeValue(ToolkitFileName(path));
}

fs::path PathBox::Get() const { return box_ ? PathOfToolkitText(given_, box_->GetValue()) : fs::path(); }

bool PathBox::Empty() const { return !box_ || box_->GetValue().empty(); }

}  // namespace orv::gui
