// Removable media without a disk: a drive path (a symlink) under which one medium folder is
// "inserted" at a time; each medium has a capacity, and its free room is that less the bytes
// of the files on it. Changing the disk re-points the link, as a user swapping media sees the
// new medium at the same mount point. Formatting is allowed or refused by the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/DriveTypes.h"

namespace orv::archives::test {

class FakeMedia final : public plat::DriveTypes {
public:
    FakeMedia(const std::filesystem::path& folder, std::vector<uint64_t> capacities)
        : folder_(folder), capacities_(std::move(capacities)) {
        for (size_t k = 0; k < capacities_.size(); ++k) std::filesystem::create_directories(Medium(k + 1));
        Insert(1);
        plat::SetDriveTypes(this);
    }
    ~FakeMedia() override { plat::SetDriveTypes(nullptr); }
    FakeMedia(const FakeMedia&) = delete;
    FakeMedia& operator=(const FakeMedia&) = delete;

    std::filesystem::path Drive() const { return folder_ / "drive"; }
    std::filesystem::path Medium(size_t k) const { return folder_ / ("medium" + std::to_string(k)); }
    size_t Inserted() const { return inserted_; }
    void Insert(size_t k) {
        const auto link = folder_ / "drive.new";
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(Medium(k).filename(), link);
        std::filesystem::rename(link, Drive());
        inserted_ = k;
    }
    void InsertNext() { Insert(inserted_ + 1); }

    bool allowFormat = false;
    std::string formatRefusal = "Not authorized to perform operation";
    int formats = 0;

    std::optional<plat::RemovableMedium> RemovableMediumOf(const std::filesystem::path& path) override {
        const std::string p = std::filesystem::absolute(path).lexically_normal().string();
        const std::string drive = Drive().string();
        if (p != drive && p.rfind(drive + "/", 0) != 0) return std::nullopt;
        return plat::RemovableMedium{Drive(), "/dev/fake" + std::to_string(inserted_)};
    }
    std::optional<uint64_t> FreeBytes(const std::filesystem::path&) override {
        uint64_t used = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Medium(inserted_)))
            if (e.is_regular_file()) used += e.file_size();
        const uint64_t capacity = capacities_.at(inserted_ - 1);
        return used < capacity ? capacity - used : 0;
    }
    bool Format(const plat::RemovableMedium&, std::string& why) override {
        ++formats;
        if (!allowFormat) {
            why = formatRefusal;
            return false;
        }
        for (const auto& e : std::filesystem::directory_iterator(Medium(inserted_))) std::filesystem::remove_all(e);
        return true;
    }

private:
    std::filesystem::path folder_;
    std::vector<uint64_t> capacities_;
    size_t inserted_ = 0;
};

}  // namespace orv::archives::test
