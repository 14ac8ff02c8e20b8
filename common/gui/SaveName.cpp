/*
 * Turns the name a save dialog returned into the name to write. The extension is added first, then
 * the resulting path is checked against the disk, and the user is asked only if the addition
 * changed the name and something already has it. Yes gives the extended path, any other answer
 * nullopt.
 */
#include "common/gui/SaveName.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cctype>
#include <string>

#include "common/ResourceText.h"
#include "common/gui/ShownText.h"

namespace orv {

namespace {

constexpr unsigned kReplaceQuestion = 61701;  // "%1 already exists. Do you want to replace it?"

bool EndsWithIgnoringCase(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
        const unsigned char b = static_cast<unsigned char>(end[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

}  // namespace

std::filesystem::path WithDefaultExtension(const std::filesystem::path& chosen, std::string_view extension,
                                           ExtensionRule rule) {
    if (chosen.empty() || !chosen.has_filename()) return chosen;
    // A leading dot alone is no extension to std::filesystem, so under kWhenNone ".profile"
    // becomes ".profile.txt", while "a.b" stays as it is.
    const bool add = rule == ExtensionRule::kWhenNone ? !chosen.has_extension()
                                                      : !EndsWithIgnoringCase(chosen.filename().string(), extension);
    if (!add) return chosen;
    std::filesystem::path extended = chosen;
    // Appends to the last name; /= would start a new path component, and replace_extension would
    // drop the ".x" of "t.x".
    extended += std::string(extension);
    return extended;
}

bool MayReplaceExtendedName(wxWindow* parent, const std::filesystem::path& chosen,
                            const std::filesystem::path& target) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as there
    // and brings the question.
    if (target == chosen || !std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return true;
    wxString question = wxString::FromUTF8(LoadResourceText(kReplaceQuestion));
    question.Replace("%1", gui::ShownText(target.native()));
    return wxMessageBox(question, wxTheApp->GetAppDisplayName(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent) ==
           wxYES;
}

std::optional<std::filesystem::path> SaveNameWithExtension(wxWindow* parent, const std::filesystem::path& chosen,
                                                           std::string_view extension, ExtensionRule rule) {
    const std::filesystem::path target = WithDefaultExtension(chosen, extension, rule);
    if (!MayReplaceExtendedName(parent, chosen, target)) return std::nullopt;
    return target;
}

}  // namespace orv
