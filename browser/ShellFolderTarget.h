#pragma once
// One namespace folder as the target (or source) of a transfer: its ids, its bound folder and
// parent folder, its file-system path, and one copy or move of a run of items into it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/ShellNamespace.h"

namespace orv {

using plat::shell::ShellFolder;
using plat::shell::ShellId;
using plat::shell::ShellNamespace;

// Change notifications of a transfer (the in-process stand-in for the shell's change bus).
enum class ShellChange { kCreate, kMkdir, kDelete, kRmdir };
class ShellChangeSink {
public:
    virtual ~ShellChangeSink() = default;
    virtual void Notify(ShellChange change, const ShellId& absolute) = 0;
};

// Copies or moves files: one destination path per source path, in order. Fills `done` with one
// flag per pair (true when that item arrived). The default service never replaces an existing
// target (that item fails).
class FileTransferService {
public:
    virtual ~FileTransferService() = default;
    virtual void Transfer(bool move, const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                          std::vector<bool>& done) = 0;
};
FileTransferService& DefaultFileTransferService();

inline constexpr int32_t kTransferOk = 0;
inline constexpr int32_t kTransferOutOfMemory = static_cast<int32_t>(0x8007000E);

class ShellFolderTarget {
public:
    // From a tree node: its parent folder, its relative and absolute ids, the node's own folder.
    ShellFolderTarget(const ShellNamespace& ns, std::shared_ptr<ShellFolder> parent, ShellId relative, ShellId absolute,
                      std::shared_ptr<ShellFolder> folder, uint64_t treeItem);
    // From an absolute id: the folder and its parent (the desktop for a one-item id) are bound
    // here; a failed bind leaves the folder empty, and the target still serves path and ids.
    ShellFolderTarget(const ShellNamespace& ns, const ShellId& absolute);
    virtual ~ShellFolderTarget() = default;

    // The folder path, or with an item the path of that item inside the folder (name bytes).
    std::string GetItemPath(const ShellId* item = nullptr) const;

    // Copies or moves the items (absolute ids of items in `source`'s folder) into this folder in
    // one transfer; notifications go out only for the items that arrived. kTransferOutOfMemory
    // when no item could be prepared (and nothing is transferred).
    virtual int32_t TransferItems(const ShellFolderTarget& source, const std::vector<ShellId>& items, bool move,
                                  ShellChangeSink* changes, FileTransferService& service);

    const std::string& Path() const { return path_; }
    const ShellId& AbsoluteId() const { return absolute_; }
    const ShellId& RelativeId() const { return relative_; }
    const std::shared_ptr<ShellFolder>& Folder() const { return folder_; }
    const std::shared_ptr<ShellFolder>& ParentFolder() const { return parent_; }
    uint64_t TreeItem() const { return treeItem_; }

private:
    std::string path_;
    ShellId relative_;
    ShellId absolute_;
    std::shared_ptr<ShellFolder> parent_;
    std::shared_ptr<ShellFolder> folder_;
    uint64_t treeItem_ = 0;
};

}  // namespace orv
