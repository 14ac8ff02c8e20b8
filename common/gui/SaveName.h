#pragma once
// The name a save dialog gave back, with the kind's default extension added. The dialog asked
// about the name as typed; when the extension makes it the name of another file that is there,
// the user is asked again, so that nothing is replaced without a question.
#include <filesystem>
#include <optional>
#include <string_view>

class wxWindow;

namespace orv {

enum class ExtensionRule {
    kWhenNone,         // added only to a name without any extension ("list" -> "list.txt")
    kUnlessEndsWithIt  // added unless the name ends in it, in any case ("t.x" -> "t.x.PAL")
};

// `chosen` with `extension` (".txt") added by the rule.
std::filesystem::path WithDefaultExtension(const std::filesystem::path& chosen, std::string_view extension,
                                           ExtensionRule rule);

// True when `target` may be written: it is the name the dialog asked about, nothing is there,
// or the user answers Yes to replacing it.
bool MayReplaceExtendedName(wxWindow* parent, const std::filesystem::path& chosen, const std::filesystem::path& target);

// Both: the name to write, or nullopt when the user keeps the file that is there.
std::optional<std::filesystem::path> SaveNameWithExtension(wxWindow* parent, const std::filesystem::path& chosen,
                                                           std::string_view extension,
                                                           ExtensionRule rule = ExtensionRule::kWhenNone);

}  // namespace orv
