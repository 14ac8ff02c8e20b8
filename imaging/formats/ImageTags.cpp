/*
 * Builds metadata tags in two forms told apart by kind, and finds them by a linear scan. Each
 * factory fills only the member its kind uses. Lookups return raw pointers to tags the list still
 * owns, so they dangle once it is cleared or assigned over.
 */
#include "imaging/formats/ImageTags.h"

#include <cstring>

namespace img {

namespace {
// Folds only a to z, whatever the locale; bytes above 127 must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}
}  // namespace

std::string_view ImageTag::Text() const {
    if (kind != 0 || data.empty()) return {};
    const char* p = reinterpret_cast<const char*>(data.data());
    // The bytes may lack a NUL, so their size bounds the scan; the view points into data and
    // copies nothing.
    return std::string_view(p, strnlen(p, data.size()));
}

std::unique_ptr<ImageTag> CreateImageTag(const char* name, uint32_t flags, std::span<const uint8_t> data) {
    if (!name) return nullptr;
    auto tag = std::make_unique<ImageTag>();
    tag->name = name;
    // Only the low 8 bits survive: 0x101 is stored as 1.
    tag->flags = static_cast<uint8_t>(flags & 0xFF);
    tag->kind = 0;
    tag->data.assign(data.begin(), data.end());
    return tag;
}

std::unique_ptr<ImageTag> CreateImageTag(const char* name, uint32_t flags, ImageTagBlock block) {
    if (!name) return nullptr;
    auto tag = std::make_unique<ImageTag>();
    tag->name = name;
    tag->flags = static_cast<uint8_t>(flags & 0xFF);
    tag->kind = 1;
    tag->block = std::make_unique<ImageTagBlock>(std::move(block));
    return tag;
}

std::unique_ptr<ImageTag> CreateCommentTag(std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Size() counts this NUL but Text() drops it: "abc" gives 4 and 3.
    bytes.push_back(0);
    return CreateImageTag("comment", 1, bytes);
}

ImageTag* ImageTagList::FindTag(std::string_view name) const {
    for (const auto& t : tags_)
        if (EqualsNoCase(t->name, name)) return t.get();
    return nullptr;
}

ImageTagBlock* ImageTagList::FindBlock(std::string_view name) const {
    ImageTag* t = FindTag(name);
    return t && t->kind == 1 ? t->block.get() : nullptr;
}

}  // namespace img
