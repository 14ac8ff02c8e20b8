// Removable media without a disk: one medium folder is "inserted" at a time and mounted (a
// symlink) either at one drive path for every medium, as a fixed mount point shows them, or at
// a path of each medium's own, as a desktop mounts each stick under its label. Each medium has
// a capacity, and its free room is that less the bytes of the files on it. Formatting is
// allowed or refused by the test; a formatted medium is a new file system, mounted (with its
// own paths) under a new name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/DriveTypes.h"

namespace orv::archives::test {

class FakeMedia final : public plat::DriveTypes {
public:
    FakeMedia(const std::filesystem::path& folder, std::vector<uint64_t> capacities, bool ownPaths = false)
        : folder_(folder), capacities_(std::move(capacities)), ownPaths_(ownPaths), formatted_(capacities_.size(), 0) {
        for (size_t k = 0; k < capacities_.size(); ++k) std::filesystem::create_directories(Medium(k + 1));
        std::filesystem::create_directories(folder_ / "mnt");
        Insert(1);
        plat::SetDriveTypes(this);
    }
    ~FakeMedia() override { plat::SetDriveTypes(nullptr); }
    FakeMedia(const FakeMedia&) = delete;
    FakeMedia& operator=(const FakeMedia&) = delete;

    // Where the medium in the drive is mounted now.
    std::filesystem::path Drive() const { return MountPoint(inserted_); }
    std::filesystem::path Medium(size_t k) const { return folder_ / ("medium" + std::to_string(k)); }
    size_t Inserted() const { return inserted_; }
    void Insert(size_t k) {
        if (inserted_ != 0 && ownPaths_) std::filesystem::remove(Drive());
        const auto link = folder_ / "mnt" / "new";
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(Medium(k), link);
        inserted_ = k;
        std::filesystem::rename(link, Drive());
    }
    void InsertNext() { Insert(inserted_ + 1); }

    bool allowFormat = false;
    std::string formatRefusal = "Not authorized to perform operation";
    int formats = 0;

    std::optional<plat::RemovableMedium> RemovableMediumOf(const std::filesystem::path& path) override {
        const std::string p = std::filesystem::absolute(path).lexically_normal().string();
        const std::string drive = Drive().string();
        if (p != drive && p.rfind(drive + "/", 0) != 0) return std::nullopt;
        return Current();
    }
    std::vector<plat::RemovableMedium> RemovableMedia() override { return {Current()}; }
    std::optional<uint64_t> FreeBytes(const std::filesystem::path&) override {
        uint64_t used = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Medium(inserted_)))
            if (e.is_regular_file()) used += e.file_size();
        const uint64_t capacity = capacities_.at(inserted_ - 1);
        return used < capacity ? capacity - used : 0;
    }
    bool Format(plat::RemovableMedium& medium, std::string& why) override {
        ++formats;
        if (!allowFormat) {
            why = formatRefusal;
            return false;
        }
        for (const auto& e : std::filesystem::directory_iterator(Medium(inserted_))) std::filesystem::remove_all(e);
        const auto before = Drive();
        ++formatted_[inserted_ - 1];
        if (ownPaths_) std::filesystem::rename(before, Drive());
        medium = Current();
        return true;
    }

private:
    std::filesystem::path MountPoint(size_t k) const {
        if (!ownPaths_) return folder_ / "mnt" / "drive";
        return folder_ / "mnt" / ((formatted_[k - 1] ? "NEW" : "DISK") + std::to_string(k));
    }
    plat::RemovableMedium Current() const {
        return {Drive(), "/dev/fake" + std::to_string(inserted_),
                "fake" + std::to_string(inserted_) + "." + std::to_string(formatted_[inserted_ - 1])};
    }

    std::filesystem::path folder_;
    std::vector<uint64_t> capacities_;
    bool ownPaths_;
    std::vector<int> formatted_;
    size_t inserted_ = 0;
};

}  // namespace orv::archives::test
