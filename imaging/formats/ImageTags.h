// Image tags: named blocks of metadata that travel with a picture from the file it was read from
// to the file it is saved to (a comment, JPEG application segments, ICC and IPTC profiles).
// Readers append them to the loading document's list in file order; writers look them up by
// name, case-insensitively, the first one appended winning.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace img {

// The data of a kind-1 tag: a named payload ("APP1" ... "APP15", "ICC_PROFILE", "IPTC", "Wave").
struct ImageTagBlock {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct ImageTag {
    std::string name;
    uint8_t flags = 1;                     // 1 for every tag except "tif_icc_profile" (0)
    int32_t kind = 0;                      // 0 plain bytes (texts count their NUL), 1 one ImageTagBlock
    std::vector<uint8_t> data;             // kind 0
    std::unique_ptr<ImageTagBlock> block;  // kind 1

    // Kind 0: the byte count; kind 1: the payload's.
    size_t Size() const { return kind == 1 ? (block ? block->bytes.size() : 0) : data.size(); }
    // Kind 0 text up to its first NUL.
    std::string_view Text() const;
};

// Null when name is null. Kind 0 copies the bytes (none for an empty span).
std::unique_ptr<ImageTag> CreateImageTag(const char* name, uint32_t flags, std::span<const uint8_t> data);
// Kind 1: the tag takes the block over.
std::unique_ptr<ImageTag> CreateImageTag(const char* name, uint32_t flags, ImageTagBlock block);
// A "comment" tag (flags 1, kind 0) of the text and its NUL.
std::unique_ptr<ImageTag> CreateCommentTag(std::string_view text);
inline void FreeImageTag(std::unique_ptr<ImageTag> tag) { tag.reset(); }

// A document's tag list (the document owns its tags and frees them when cleared).
class ImageTagList {
public:
    ImageTagList() = default;
    ImageTagList(ImageTagList&&) noexcept = default;
    ImageTagList& operator=(ImageTagList&&) noexcept = default;
    // Copies are deep: every tag and block is duplicated.
    ImageTagList(const ImageTagList& other) { *this = other; }
    ImageTagList& operator=(const ImageTagList& other) {
        if (this == &other) return *this;
        std::vector<std::unique_ptr<ImageTag>> copy;
        copy.reserve(other.tags_.size());
        for (const auto& t : other.tags_) {
            auto c = std::make_unique<ImageTag>();
            c->name = t->name;
            c->flags = t->flags;
            c->kind = t->kind;
            c->data = t->data;
            if (t->block) c->block = std::make_unique<ImageTagBlock>(*t->block);
            copy.push_back(std::move(c));
        }
        tags_ = std::move(copy);
        return *this;
    }

    void AddTag(std::unique_ptr<ImageTag> tag) {
        if (tag) tags_.push_back(std::move(tag));
    }
    // The first tag named `name` ignoring ASCII case, or null.
    ImageTag* FindTag(std::string_view name) const;
    // The block of the first kind-1 tag of that name, or null.
    ImageTagBlock* FindBlock(std::string_view name) const;
    void Clear() { tags_.clear(); }
    size_t Count() const { return tags_.size(); }
    const std::vector<std::unique_ptr<ImageTag>>& Tags() const { return tags_; }

private:
    std::vector<std::unique_ptr<ImageTag>> tags_;
};

}  // namespace img
