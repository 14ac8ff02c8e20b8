/*
 * Builds the resource tree on demand and leads a clicked item back to its resource. Fill makes the
 * type nodes with placeholders, Expand reads the names of one type through ResourceTypeItems, and
 * Collapse drops them again. SelectionOfItem needs only the texts and data of the clicked item,
 * and FindSelectedResource looks the result up in the file.
 */
#include "docviewers/resources/ResourceTreeModel.h"

#include <charconv>

#include "platform/pe/PEResourceFile.h"

namespace orv::docviewers {

using plat::pe::PEResourceFile;
using plat::pe::ResourceItem;

uint16_t TreeTypeOfText(std::string_view text) {
    for (const ResourceTypeName& t : kTreeTypes)
        if (text == t.text) return t.type;
    return 0;
}

namespace {

ResourceTreeNode Placeholder() {
    ResourceTreeNode n;
    n.placeholder = true;
    return n;
}

}  // namespace

std::vector<ResourceTreeNode> ResourceTypeItems(const PEResourceFile& file, uint16_t type) {
    std::vector<ResourceTreeNode> out;
    std::unique_ptr<plat::pe::ResourceDirectory> dir = file.FindSubdirectoryById(type);
    if (!dir) return out;
    // Each step hands the previous item over to the directory, so whatever the node needs must be
    // copied out within the loop body.
    for (std::unique_ptr<ResourceItem> item = dir->GetNextResourceItem(nullptr); item;
         item = dir->GetNextResourceItem(std::move(item))) {
        ResourceTreeNode n;
        // The type goes in the upper half and the named mark in the lower: a numbered icon has 3 x
        // 65536 = 196608, a named one 196609.
        n.data = uint32_t(type) << 16;
        if (item->IsNamed()) {
            n.text = item->Name(kTreeNameChars + 1).value_or(std::string());
            n.data += 1;
        } else {
            n.text = std::to_string(item->Id());
        }
        out.push_back(std::move(n));
    }
    return out;
}

void ResourceTreeModel::Fill(const PEResourceFile* file, std::string rootText) {
    // The file is not owned. Expand reads from it later, so it must live until Clear or the next
    // Fill.
    file_ = file;
    root_ = std::make_unique<ResourceTreeNode>();
    root_->text = std::move(rootText);
    if (!file) return;
    for (const ResourceTypeName& t : kTreeTypes) {
        // Types the file lacks get no node, so an index under the root is no index into
        // kTreeTypes: with only bitmaps and dialogs, RT_DIALOG is at 1. Expand therefore finds the
        // type by its text.
        if (!file->FindSubdirectoryById(t.type)) continue;
        ResourceTreeNode n;
        n.text = t.text;
        n.children.push_back(Placeholder());
        root_->children.push_back(std::move(n));
    }
}

void ResourceTreeModel::Expand(size_t index) {
    if (!root_ || index >= root_->children.size()) return;
    ResourceTreeNode& node = root_->children[index];
    // The first child is taken to be the placeholder, so a node must be fresh from Fill or
    // Collapse when it is expanded.
    if (!node.children.empty()) node.children.erase(node.children.begin());
    if (file_) {
        std::vector<ResourceTreeNode> names = ResourceTypeItems(*file_, TreeTypeOfText(node.text));
        for (ResourceTreeNode& n : names) node.children.push_back(std::move(n));
    }
}

void ResourceTreeModel::Collapse(size_t index) {
    if (!root_ || index >= root_->children.size()) return;
    ResourceTreeNode& node = root_->children[index];
    // The names are not kept; the next Expand reads them from the file again.
    node.children.clear();
    node.children.push_back(Placeholder());
}

std::optional<ResourceSelection> SelectionOfItem(std::string_view parentText, std::string_view itemText,
                                                 uint32_t itemData) {
    if (parentText.substr(0, 3) != "RT_") return std::nullopt;
    ResourceSelection s;
    s.type = itemData >> 16;
    // The mark, not the text, tells an id from a name, so a resource named "101" is not mistaken
    // for number 101.
    if ((itemData & 0xFFFF) == 0) {
        uint32_t id = 0;
        std::from_chars(itemText.data(), itemText.data() + itemText.size(), id);
        s.id = id;
    } else {
        s.name = std::string(itemText);
    }
    return s;
}

std::unique_ptr<ResourceItem> FindSelectedResource(const PEResourceFile& file, const ResourceSelection& selection) {
    // Checked before the casts to 16 bits, where type 65539 would turn into 3 and find an icon.
    if (selection.type > 0xFFFF || selection.id > 0xFFFF) return nullptr;
    std::unique_ptr<plat::pe::ResourceDirectory> dir = file.FindSubdirectoryById(uint16_t(selection.type));
    if (!dir) return nullptr;
    return selection.id ? dir->FindItemById(uint16_t(selection.id)) : dir->FindItemByName(selection.name);
}

}  // namespace orv::docviewers
