// The resource viewer's tree without a window: the root (the file's path), the four types it
// lists (icons, bitmaps, cursors, dialog templates, in that order) each with one empty
// placeholder child until it is expanded, and the names of a type once it is. Every name item
// carries data = type x 65536, plus 1 when the resource has a name rather than a number; a click
// turns an item back into a ResourceSelection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::pe {
class PEResourceFile;
class ResourceItem;
}  // namespace plat::pe

namespace orv::docviewers {

// What a click in the tree selects: the type (1 cursor, 2 bitmap, 3 icon, 5 dialog), the id, or
// id 0 and the name of a named resource.
struct ResourceSelection {
    uint32_t type = 0;
    uint32_t id = 0;
    std::string name;
    bool operator==(const ResourceSelection&) const = default;
};

struct ResourceTypeName {
    uint16_t type;
    const char* text;
};
inline constexpr ResourceTypeName kTreeTypes[] = {{3, "RT_ICON"}, {2, "RT_BITMAP"}, {1, "RT_CURSOR"}, {5, "RT_DIALOG"}};
// The type of a type item's text; 0 for any other text.
uint16_t TreeTypeOfText(std::string_view text);

// The longest name an item shows, in characters.
inline constexpr size_t kTreeNameChars = 254;

struct ResourceTreeNode {
    std::string text;
    uint32_t data = 0;
    bool placeholder = false;
    std::vector<ResourceTreeNode> children;
};

// The names of one type, in directory order (named resources first), as tree items.
std::vector<ResourceTreeNode> ResourceTypeItems(const plat::pe::PEResourceFile& file, uint16_t type);

class ResourceTreeModel {
public:
    // Root and type items of a file; a null file (or one without resources) gives the root alone.
    void Fill(const plat::pe::PEResourceFile* file, std::string rootText);
    void Clear() { root_.reset(); }
    // Null before Fill.
    const ResourceTreeNode* Root() const { return root_.get(); }
    // The type item at `index` under the root: its placeholder gives way to the names.
    void Expand(size_t index);
    // All its children go and one placeholder comes back.
    void Collapse(size_t index);

private:
    const plat::pe::PEResourceFile* file_ = nullptr;
    std::unique_ptr<ResourceTreeNode> root_;
};

// The selection of a clicked item: nullopt unless its parent is a type item (its text begins
// with "RT_").
std::optional<ResourceSelection> SelectionOfItem(std::string_view parentText, std::string_view itemText,
                                                 uint32_t itemData);

// The resource a selection names, or null.
std::unique_ptr<plat::pe::ResourceItem> FindSelectedResource(const plat::pe::PEResourceFile& file,
                                                             const ResourceSelection& selection);

}  // namespace orv::docviewers
