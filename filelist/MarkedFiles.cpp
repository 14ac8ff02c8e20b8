/*
 * Keeps the marked paths twice: a vector for their order and a hash set for quick lookup. Add,
 * Remove and Clear change both together, so each path sits once in each. Save writes the vector to
 * an ini section and Load feeds the stored paths back through Add.
 */
#include "filelist/MarkedFiles.h"

#include <algorithm>
#include <system_error>

#include "common/UserFolders.h"
#include "platform/profile/Profile.h"

namespace orv {

namespace {
constexpr const char* kSection = "Tag";
constexpr const char* kCount = "Count";
}  // namespace

bool MarkedFiles::Add(const std::string& path) {
    // The insert doubles as the duplicate test, so the vector grows only when the set did.
    if (path.empty() || !set_.insert(path).second) return false;
    paths_.push_back(path);
    return true;
}

bool MarkedFiles::Remove(const std::string& path) {
    if (!set_.erase(path)) return false;
    paths_.erase(std::find(paths_.begin(), paths_.end(), path));
    return true;
}

void MarkedFiles::Clear() {
    paths_.clear();
    set_.clear();
}

bool MarkedFiles::Save(const std::filesystem::path& file) const {
    std::error_code ec;
    if (paths_.empty()) {
        // Removing a file that does not exist sets no error, so saving an empty list twice still
        // returns true.
        std::filesystem::remove(file, ec);
        return !ec;
    }
    std::filesystem::create_directories(file.parent_path(), ec);
    plat::Profile ini(file);
    {
        plat::Profile::Batch batch(ini);
        // The section is written anew, so no key of an earlier, longer list stays behind.
        ini.DeleteSection(kSection);
        ini.WriteInt(kSection, kCount, static_cast<int64_t>(paths_.size()));
        for (size_t i = 0; i < paths_.size(); ++i) ini.WriteString(kSection, std::to_string(i + 1), paths_[i]);
    }
    return ini.Save();
}

void MarkedFiles::Load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    const plat::Profile ini(file);
    const int64_t count = ini.GetInt64(kSection, kCount, 0);
    for (int64_t i = 1; i <= count; ++i) {
        const std::string key = std::to_string(i);
        // A gap in the numbering is skipped and the later keys are still read.
        if (!ini.HasValue(kSection, key)) continue;
        Add(ini.GetString(kSection, key));
    }
}

MarkedFiles& SharedMarkedFiles() {
    static MarkedFiles list;
    return list;
}

std::filesystem::path GetTagIniPath() { return GetUserDataFolder() / "mytag.ini"; }

}  // namespace orv
