// The resource directory of a Windows program file, walked level by level (type, name, language)
// for the resource viewer. Unlike PeResources, which lists a whole span at once for the preview,
// this reader keeps the file open and reads it in pieces: the DOS and NT headers and the section
// table when it opens, then the raw data of a section the first time an RVA falls in it. Every
// read copies into memory owned by the reader, so a program file truncated or rewritten while it
// is shown (a build writing it) can never fault the process; a section read that comes back short
// or finds the file changed marks the reader `Changed()`, and what it could not read is absent.
//
// What makes the format tricky: every number past the headers is untrusted. Each RVA is mapped
// through the section that holds it (an RVA in no section is absent); directory entries, names
// and data entries are offsets from the root directory and may point anywhere, at each other or
// past the end. Only the three fixed levels are walked, so no input loops; every entry, name and
// data entry is read through the bounded section bytes or counts as absent.
// Tests: tests/platform/PEResourceFileTest.cpp (DLLs linked by mingw-w64 at test time, damaged
// and truncated copies of them), the fuzz corpus in tests/docviewers/fuzz/corpus/resview/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::pe {

class PeImage;

// Resource types the viewer walks.
inline constexpr uint16_t kResCursor = 1;
inline constexpr uint16_t kResBitmap = 2;
inline constexpr uint16_t kResIcon = 3;
inline constexpr uint16_t kResDialog = 5;

// A resource name (the 16-bit unit count and its UTF-16 units, `name` starting at the count) as
// UTF-8, at most size - 1 units of it (the last place is the end of the text, as in a buffer of
// `size` characters). Empty for size 0 or bytes too short for the count they give.
std::string CopyResourceName(std::span<const uint8_t> name, size_t size);

// One resource of a type directory, with the data of its first language.
class ResourceItem {
public:
    int Index() const { return index_; }
    // The entry's 32-bit name field: its high bit is set when the resource has a name.
    uint32_t NameField() const { return nameField_; }
    bool IsNamed() const { return (nameField_ & 0x80000000u) != 0; }
    uint16_t Id() const { return static_cast<uint16_t>(nameField_ & 0xFFFF); }
    // The name (CopyResourceName into `size` characters); nullopt for a numbered resource or a
    // name outside the directory.
    std::optional<std::string> Name(size_t size = 256) const;
    uint32_t DataEntryRva() const { return dataEntryRva_; }
    uint32_t DataRva() const { return dataRva_; }
    uint32_t DataSize() const { return dataSize_; }
    // The resource's bytes; empty when they do not lie in the file's sections (or the file
    // changed before they were read). Valid while this item or its file lives.
    std::span<const uint8_t> Data() const;

private:
    friend class ResourceDirectory;
    std::shared_ptr<PeImage> image_;
    uint32_t base_ = 0;
    int index_ = -1;
    uint32_t nameField_ = 0;
    uint32_t dataEntryRva_ = 0, dataRva_ = 0, dataSize_ = 0;
};

// One level of the directory.
class ResourceDirectory {
public:
    virtual ~ResourceDirectory() = default;

    uint32_t DirectoryRva() const { return rva_; }
    // RVA of the root directory; 0 when the file has no usable resources.
    uint32_t ResourceBase() const { return base_; }
    int Index() const { return index_; }
    uint32_t NameField() const { return nameField_; }
    // Named plus numbered entries that lie inside the directory's section.
    size_t EntryCount() const { return named_ + ids_; }
    size_t NamedCount() const { return named_; }

    // The subdirectory of the numbered entry `id` (only numbered entries are searched); null when
    // there is none or it points outside the section.
    std::unique_ptr<ResourceDirectory> FindSubdirectoryById(uint16_t id) const;
    // The resource of the numbered entry `id`, or of the first named entry whose name equals
    // `name` exactly (case counts); null when there is none or it is damaged.
    std::unique_ptr<ResourceItem> FindItemById(uint16_t id) const;
    std::unique_ptr<ResourceItem> FindItemByName(std::string_view name) const;
    // The resource after `previous` in directory order (named entries first), the first one when
    // `previous` is null; null after the last. Entries that cannot be read (a language entry
    // pointing to a further directory, offsets outside the section) are passed over.
    std::unique_ptr<ResourceItem> GetNextResourceItem(std::unique_ptr<ResourceItem> previous) const;

protected:
    ResourceDirectory() = default;
    // Sets up the level at `rva`; false (and no entries) when its header cannot be read.
    bool Load(std::shared_ptr<PeImage> image, uint32_t base, uint32_t rva);
    bool EntryAt(size_t i, uint32_t& nameField, uint32_t& offsetField) const;
    std::unique_ptr<ResourceItem> MakeItem(size_t i) const;

    std::shared_ptr<PeImage> image_;
    uint32_t base_ = 0;
    uint32_t rva_ = 0;
    uint32_t named_ = 0, ids_ = 0;
    int index_ = -1;
    uint32_t nameField_ = 0;
};

// The root: a program file's resource directory. It always comes into being; a file that cannot
// be opened, is no regular file, or is not a PE32/PE32+ image with a resource directory has a
// resource base of 0 and an empty root.
class PEResourceFile : public ResourceDirectory {
public:
    explicit PEResourceFile(const std::filesystem::path& path);
    // The same over bytes held in memory (fuzzing, damaged copies in tests).
    explicit PEResourceFile(std::vector<uint8_t> bytes);
    ~PEResourceFile() override;

    bool HasResources() const { return base_ != 0; }
    bool Is64() const;
    // A read after opening found the file shorter or changed: what it held is absent.
    bool Changed() const;
    // Bytes read from the file so far (headers and the sections read).
    uint64_t BytesRead() const;

private:
    void Init();
};

}  // namespace plat::pe
