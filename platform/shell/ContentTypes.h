#pragma once
// Content types, type descriptions and themed icon names, by name only (no disk read), and the
// process-wide map of icon names to image-list indexes. Pixels are loaded by the gui, on the UI
// thread, from the names this map hands out.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat::shell {

// "inode/directory" for folders; otherwise the type guessed from the name alone.
std::string ContentTypeForName(std::string_view name, bool isFolder);
// The type's description ("PNG image"); empty when GIO knows none.
std::string ContentTypeDescription(const std::string& contentType);
// The first themed icon name of the type ("image-png"), else its generic icon name.
std::string ContentTypeIconName(const std::string& contentType);

// Icon names to indexes, in order of first use; safe from any thread.
class IconIndexMap {
public:
    IconIndexMap() = default;
    // The index of the name, added at the end when new.
    int IndexOf(const std::string& iconName);
    // The name at an index ("" when out of range).
    std::string NameAt(int index) const;
    int Count() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, int> indexes_;
    std::vector<std::string> names_;
};

// The program's one map (the "system image list"): index 0 is the generic file icon,
// 1 the folder icon.
IconIndexMap& SystemIconIndexes();
inline constexpr const char* kGenericFileIcon = "text-x-generic";
inline constexpr const char* kFolderIcon = "folder";

// The small icon index for a name without touching the disk (type by name).
int IconIndexForName(std::string_view name, bool isFolder);

}  // namespace plat::shell
