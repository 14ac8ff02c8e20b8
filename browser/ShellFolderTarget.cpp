/*
 * Represents a folder as the destination of a copy or move. A target holds the folder's path, ids
 * and bound objects; TransferItems turns the source's items into paired paths, hands them to a
 * FileTransferService and then reports each arrival to the change sink. The service is a
 * parameter, with DefaultFileTransferService offering the local one.
 */
#include "browser/ShellFolderTarget.h"

#include <filesystem>

#include "browser/PidlHelper.h"
#include "platform/shell/FileOperations.h"

namespace orv {

using namespace plat::shell;
namespace fs = std::filesystem;

namespace {

// Transfers through the file operations service: a move is one renameat2(RENAME_NOREPLACE) (a
// copy, then the source, across file systems); an existing target is never replaced.
class LocalTransferService : public FileTransferService {
public:
    void Transfer(bool move, const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                  std::vector<bool>& done) override {
        FileOpObserver keepExisting;
        TransferOptions options;
        options.renameCopyOntoItself = false;
        const FileOpResult result = TransferPairs(move, sources, targets, keepExisting, options);
        // Sized and cleared first, so a source for which the result holds no item counts as not
        // done.
        done.assign(sources.size(), false);
        for (size_t i = 0; i < result.items.size() && i < done.size(); ++i)
            done[i] = result.items[i].done && sources[i] != targets[i];  // onto itself: nothing arrived
    }
};

// The root "/" already ends in a slash and gets no second one: "/" and "a" give "/a".
std::string JoinName(std::string folder, const std::string& name) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + name;
}

// The bytes that name the item inside its folder's path.
std::optional<std::string> ItemFileName(ShellFolder* folder, const ShellId& last) {
    if (last.FirstKind() == ItemKind::kFsChild) return std::string(last.FirstIdentity());
    if (!folder) return std::nullopt;
    return folder->DisplayName(last, NameKind::kInFolder);
}

}  // namespace

FileTransferService& DefaultFileTransferService() {
    // Built on the first call and shared by all callers afterwards.
    static LocalTransferService service;
    return service;
}

// Members initialise in declaration order, so path_ has to be declared before absolute_, which
// moves from the parameter PathOf reads.
ShellFolderTarget::ShellFolderTarget(const ShellNamespace& ns, std::shared_ptr<ShellFolder> parent, ShellId relative,
                                     ShellId absolute, std::shared_ptr<ShellFolder> folder, uint64_t treeItem)
    : path_(ns.PathOf(absolute)),
      relative_(std::move(relative)),
      absolute_(std::move(absolute)),
      parent_(std::move(parent)),
      folder_(std::move(folder)),
      treeItem_(treeItem) {}

ShellFolderTarget::ShellFolderTarget(const ShellNamespace& ns, const ShellId& absolute)
    : path_(ns.PathOf(absolute)), relative_(absolute.Last()), absolute_(absolute) {
    folder_ = ns.Bind(absolute);
    // CopyParent is empty for a one-item list, whose parent is the desktop.
    const auto parentId = PidlHelper::CopyParent(&absolute);
    parent_ = parentId ? ns.Bind(*parentId) : ns.Desktop();
}

// Only the last item of the list is used, placed directly under this folder; a null or unnameable
// item gives the folder's own path.
std::string ShellFolderTarget::GetItemPath(const ShellId* item) const {
    if (!item) return path_;
    const auto name = ItemFileName(folder_.get(), item->Last());
    if (!name) return path_;
    return JoinName(path_, *name);
}

int32_t ShellFolderTarget::TransferItems(const ShellFolderTarget& source, const std::vector<ShellId>& items, bool move,
                                         ShellChangeSink* changes, FileTransferService& service) {
    if (source.path_.empty() || path_.empty()) return kTransferOutOfMemory;
    // These vectors run in parallel: an item is skipped before its first push or added to all of
    // them, so index i means the same item throughout.
    std::vector<std::string> from, to;
    std::vector<ShellId> oldIds, newIds;
    std::vector<bool> wasFolder;
    for (const ShellId& list : items) {
        const auto last = PidlHelper::GetLastItem(&list);
        if (!last) continue;
        // The item lives in the source folder: that folder names it.
        const auto name = ItemFileName(source.folder_.get(), *last);
        if (!name) continue;
        from.push_back(JoinName(source.path_, *name));
        to.push_back(JoinName(path_, *name));
        oldIds.push_back(list);
        newIds.push_back(absolute_.Concat(*last));
        std::error_code ec;
        // Must be asked before the transfer, as a move takes the source away. The error code keeps
        // a failed check from throwing; it then counts as a file.
        wasFolder.push_back(fs::is_directory(from.back(), ec));
    }
    if (from.empty()) return kTransferOutOfMemory;
    std::vector<bool> done;
    service.Transfer(move, from, to, done);
    if (changes) {
        for (size_t i = 0; i < from.size(); ++i) {
            if (i >= done.size() || !done[i]) continue;
            // The new place is announced before the old one is withdrawn, and only for items that
            // arrived.
            changes->Notify(wasFolder[i] ? ShellChange::kMkdir : ShellChange::kCreate, newIds[i]);
            if (move) changes->Notify(wasFolder[i] ? ShellChange::kRmdir : ShellChange::kDelete, oldIds[i]);
        }
    }
    // Reports that the batch was handed over, not that every item arrived; single failures show
    // only as absent notifications.
    return kTransferOk;
}

}  // namespace orv
