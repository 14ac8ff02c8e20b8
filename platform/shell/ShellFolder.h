#pragma once
// One bound namespace folder: enumeration, attributes, names, data and binding of its children.
// Backends: PosixFolder (local file systems), DesktopFolder, ComputerFolder, TrashFolder,
// GioFolder (other URIs) and MemFolder (an in-memory fake for tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/shell/ShellId.h"

namespace plat::shell {

// Item attribute bits (the namespace's own, asked with a mask).
inline constexpr uint32_t kAttrCanCopy = 0x00000001;
inline constexpr uint32_t kAttrCanMove = 0x00000002;
inline constexpr uint32_t kAttrCanLink = 0x00000004;
inline constexpr uint32_t kAttrCanRename = 0x00000010;
inline constexpr uint32_t kAttrCanDelete = 0x00000020;
inline constexpr uint32_t kAttrDropTarget = 0x00000100;
inline constexpr uint32_t kAttrLink = 0x00010000;       // symlink or .desktop Link entry
inline constexpr uint32_t kAttrShare = 0x00020000;      // never set here
inline constexpr uint32_t kAttrGhosted = 0x00008000;    // = hidden
inline constexpr uint32_t kAttrHiddenBit = 0x00080000;  // dot-name
inline constexpr uint32_t kAttrStream = 0x00400000;     // never set here
inline constexpr uint32_t kAttrBrowsable = 0x08000000;  // never set here
inline constexpr uint32_t kAttrFileSysAncestor = 0x10000000;
inline constexpr uint32_t kAttrFolder = 0x20000000;
inline constexpr uint32_t kAttrFileSystem = 0x40000000;
inline constexpr uint32_t kAttrHasSubfolder = 0x80000000;
inline constexpr uint32_t kAttrAll = 0xFFFFFFFF;

// File attribute letters of a row (R/H/S/A columns and filters), in the classic bit values.
enum FileAttrBits : uint16_t {
    kFileReadOnly = 0x1,  // R: not writable by the user
    kFileHidden = 0x2,    // H: dot-name
    kFileSystem = 0x4,    // S: not a regular file or folder (device, socket, FIFO)
    kFileDirectory = 0x10,
    kFileArchive = 0x20,  // A: never set here
    kFileNormal = 0x80,
};

// What a row keeps beside its identity: read with one stat.
struct ItemData {
    uint64_t size = 0;     // 64-bit always
    int64_t mtimeSec = 0;  // seconds since the epoch (UTC); 0 when unknown
    uint32_t mtimeNsec = 0;
    uint32_t mode = 0;  // st_mode (of the target for symlinks that resolve)
    uint16_t fileAttributes = 0;
    uint64_t device = 0;  // st_dev: "same drive" tests
    bool isLink = false;
};

enum class NameKind { kInFolder, kForParsing, kNormal };

struct EnumFlags {
    bool folders = true;
    bool nonfolders = true;
    bool includeHidden = false;
    bool wantData = false;  // stat every entry (sorting by size or date needs it)
    // EnumEntry::name filled. A local folder may leave it empty when the caller goes by the id
    // alone (its identity holds the same bytes); other backends always fill it.
    bool names = true;
};

struct EnumEntry {
    ShellId id;               // one-item relative id
    std::string name;         // the in-folder name bytes (raw for file-system children)
    uint32_t attributes = 0;  // kAttrFolder, kAttrFileSystem, kAttrFileSysAncestor, kAttrLink, kAttrHiddenBit
    std::optional<ItemData> data;
};

enum class EnumResult { kDone, kStopped, kFailed };

class ShellFolder : public std::enable_shared_from_this<ShellFolder> {
public:
    virtual ~ShellFolder() = default;

    // The folder's absolute id from the desktop.
    virtual const ShellId& AbsoluteId() const = 0;
    // The file-system path ("" when the folder has none).
    virtual std::string Path() const { return {}; }

    // Calls `sink` for each child in enumeration order; a false return or a stop request ends it
    // (kStopped). kFailed when the folder cannot be opened or vanished while it was read.
    virtual EnumResult Enumerate(const EnumFlags& flags, std::stop_token stop,
                                 const std::function<bool(EnumEntry&&)>& sink) = 0;

    // The attributes of `mask` that the child has (others are 0); 0 for an unknown child.
    virtual uint32_t GetAttributes(const ShellId& child, uint32_t mask) = 0;
    // UTF-8 text for display (invalid bytes escaped); kForParsing gives the full path or URI.
    virtual std::optional<std::string> DisplayName(const ShellId& child, NameKind kind) = 0;
    // Size, time, mode and attribute letters; false when the child has none (or is gone).
    virtual bool GetData(const ShellId& child, ItemData& out) = 0;
    // The child (a relative list of one or more items) as a folder; null when it is none.
    virtual std::shared_ptr<ShellFolder> BindToObject(const ShellId& relative) = 0;
    // A name typed or stored for a child: the relative id, or nullopt.
    virtual std::optional<ShellId> ParseDisplayName(std::string_view name) = 0;
    // Renames a child; the new relative id, or nullopt (names with "/" or NUL, "." and ".." are
    // refused).
    virtual std::optional<ShellId> SetNameOf(const ShellId& child, std::string_view newName);

    // Orders two children by a column: 0 name, 1 size, 2 type description, 3 modified time,
    // 4 attributes. Negative, 0 or positive, within 16 bits.
    virtual int CompareIDs(int column, const ShellId& a, const ShellId& b);
};

using ShellFolderPtr = std::shared_ptr<ShellFolder>;

// A file name (or a text that holds one) as the user reads it, wherever it is shown: the bytes
// when valid UTF-8; else read in the locale's character set when that is not UTF-8 and reads
// them; else each byte that starts no character written as "\xNN" (the way GLib shows
// undecodable file names). Never empty for bytes that are not. The bytes stay with every file
// operation.
std::string DisplayFileName(std::string_view nameBytes);
// The same with the locale's character set given (nullptr or a UTF-8 set: none to try).
std::string DisplayFileName(std::string_view nameBytes, const char* localeCharset);
// The key that orders names, the same in every locale: case-folded, accents set aside, digit runs
// by value ("file9" before "file10"). Equal keys fall back on the bytes.
std::string NameSortKey(std::string_view nameBytes);
// True when a name can be given to a file-system child.
bool IsValidChildName(std::string_view name);
// Attribute letters "RHSA" for a word (in this order).
std::string AttributeLetters(uint16_t fileAttributes);
// The attribute word of a stat mode and name: R when the user may not write, H for dot-names,
// S for anything but a regular file or folder.
uint16_t FileAttributesFor(uint32_t mode, std::string_view name, bool writable);

}  // namespace plat::shell
