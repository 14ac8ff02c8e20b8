#pragma once
// A local folder read with getdents64: d_type decides folder or not, fstatat runs only for
// entries whose type the kernel does not give, for symlinks (is the target a folder?) and when
// the caller wants size and time.
#include <sys/types.h>

#include <vector>

#include "platform/shell/ShellFolder.h"

namespace plat::shell {

class PosixFolder : public ShellFolder {
public:
    PosixFolder(std::string path, ShellId absolute);

    const ShellId& AbsoluteId() const override { return absolute_; }
    std::string Path() const override { return path_; }
    EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                         const std::function<bool(EnumEntry&&)>& sink) override;
    uint32_t GetAttributes(const ShellId& child, uint32_t mask) override;
    std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) override;
    bool GetData(const ShellId& child, ItemData& out) override;
    std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) override;
    std::optional<ShellId> ParseDisplayName(std::string_view name) override;
    std::optional<ShellId> SetNameOf(const ShellId& child, std::string_view newName) override;

    // The full path of a relative id of file-system children ("" when an item is of another kind).
    std::string ChildPath(const ShellId& relative) const;

private:
    bool Writable(uid_t owner, gid_t group, uint32_t mode) const;
    bool StatChild(int dirfd, const char* name, ItemData& out) const;

    std::string path_;
    ShellId absolute_;
    uid_t euid_;
    std::vector<gid_t> groups_;
};

// A .desktop file's "Type=" value in its [Desktop Entry] group ("" when none or not readable).
std::string DesktopEntryType(const std::string& path);

}  // namespace plat::shell
