// A selection of files as it travels between the program's parts (clipboard, drag and drop, the
// mailer, the print sheet, the burn wizard, the batch tools): a typed list of paths. The byte
// forms are made only where a byte format is needed:
//   - the drop-file block: a 20-byte little-endian header (list offset 20, drop point x and y,
//     non-client flag, wide-character flag) followed by each path and its NUL, and one more NUL
//     after the last; sized by content, the paths as UTF-8 (wide flag 0);
//   - the bare NUL-separated list (the same list without the header);
//   - text/uri-list (RFC 2483: file URIs, CRLF line ends), what the desktop's clipboard and
//     drag and drop carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/GlobalBlock.h"

namespace orv {

class FileDropList {
public:
    FileDropList() = default;

    // Adds a path; false (nothing added) for an empty path or one holding a NUL, which no
    // list form can carry.
    bool Add(const std::filesystem::path& path);

    const std::vector<std::filesystem::path>& Paths() const { return paths_; }
    size_t Count() const { return paths_.size(); }
    bool Empty() const { return paths_.empty(); }
    void Clear() { paths_.clear(); }

    // Size in bytes of the drop-file block of this list.
    size_t DropFilesBlockSize() const;
    // The drop-file block; null when memory is short.
    GlobalBlock ToDropFilesBlock() const;
    // Reads a drop-file block as the desktop or this program made it: the list offset is
    // checked against the block, wide (UTF-16LE) lists are converted to UTF-8. nullopt for a
    // block that is too short, whose offset points outside it, or whose list is not terminated
    // or not convertible.
    static std::optional<FileDropList> FromDropFilesBlock(const uint8_t* data, size_t size);
    static std::optional<FileDropList> FromDropFilesBlock(const GlobalBlock& block) {
        return FromDropFilesBlock(block.Data(), block.Size());
    }

    // The NUL-separated list with its closing NUL (the drop-file block without its header).
    std::string ToMultiString() const;
    // Reads such a list up to its empty string (or the end of the data); nullopt when a path
    // runs into the end without its NUL.
    static std::optional<FileDropList> FromMultiString(std::string_view list);

    // text/uri-list of the absolute paths (relative ones have no URI and are left out).
    std::string ToUriList() const;
    // Local paths of the file URIs of a text/uri-list; comment lines, other schemes and URIs
    // that name another host are passed over.
    static FileDropList FromUriList(std::string_view text);

private:
    std::vector<std::filesystem::path> paths_;
};

// Header size of the drop-file block (also its list offset).
inline constexpr size_t kDropFilesHeaderSize = 20;

// A drop-file block holding one path; null when memory is short or the path cannot be listed.
GlobalBlock CreateDropFilesForPath(const std::filesystem::path& path);

}  // namespace orv
