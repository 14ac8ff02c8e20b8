#pragma once
// An in-memory namespace folder for tests: a tree of named nodes with made-up sizes and times,
// plus a hook that runs before each enumerated item (to act in the middle of a fill) and a
// "vanished" mark that makes a running enumeration fail like a deleted folder.
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/shell/ShellFolder.h"

namespace plat::shell {

struct MemNode {
    std::string name;
    bool folder = false;
    bool link = false;
    ItemData data;
    std::vector<std::unique_ptr<MemNode>> children;  // in enumeration order
    std::unordered_map<std::string, MemNode*> byName;
    std::atomic<bool> vanished{false};
    MemNode* Find(std::string_view childName) const;
};

// The tree is built before it is shared; it is not changed while a folder of it enumerates.
class MemTree {
public:
    MemTree();
    // Adds a file or folder at a "/"-separated path below the root (folders on the way are made).
    MemNode& AddFile(std::string_view path, uint64_t size = 0, int64_t mtimeSec = 0);
    MemNode& AddFolder(std::string_view path);
    MemNode* Find(std::string_view path) const;
    MemNode& Root() { return *root_; }

    // Runs before each item handed out by an enumeration, with the item's index.
    std::function<void(size_t)> beforeItem;

private:
    MemNode& Make(std::string_view path, bool folder);
    std::unique_ptr<MemNode> root_;
};

class MemFolder : public ShellFolder {
public:
    MemFolder(std::shared_ptr<MemTree> tree, MemNode* node, ShellId absolute);
    // The tree's root, with the absolute id [kUri "mem:///"].
    static std::shared_ptr<MemFolder> Root(std::shared_ptr<MemTree> tree);

    const ShellId& AbsoluteId() const override { return absolute_; }
    EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                         const std::function<bool(EnumEntry&&)>& sink) override;
    uint32_t GetAttributes(const ShellId& child, uint32_t mask) override;
    std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) override;
    bool GetData(const ShellId& child, ItemData& out) override;
    std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) override;
    std::optional<ShellId> ParseDisplayName(std::string_view name) override;

private:
    MemNode* Resolve(const ShellId& relative) const;
    std::shared_ptr<MemTree> tree_;
    MemNode* node_;
    ShellId absolute_;
};

}  // namespace plat::shell
