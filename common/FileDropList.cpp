/*
 * Holds a list of paths and converts it to and from three forms: a drop-files block, a list of
 * NUL-ended strings and a URI list. Paths enter through Add, which refuses those that the
 * NUL-ended forms could not carry. The readers differ in strictness: the block and string readers
 * give up on a string without its end, while the URI reader skips lines it cannot use.
 */
#include "common/FileDropList.h"

#include <glib.h>

#include <cstring>

#include "common/ByteReader.h"
#include "common/PathHelpers.h"

namespace fs = std::filesystem;

namespace orv {

// An empty path would read as the end of the list, and one with a NUL inside would split in two.
bool FileDropList::Add(const fs::path& path) {
    const std::string& s = path.native();
    if (s.empty() || s.find('\0') != std::string::npos) return false;
    paths_.push_back(path);
    return true;
}

size_t FileDropList::DropFilesBlockSize() const {
    // The extra byte is the closing empty string: /a and /bc need 3 + 4 + 1 = 8 bytes after the
    // header.
    size_t size = kDropFilesHeaderSize + 1;
    for (const auto& p : paths_) size += p.native().size() + 1;
    return size;
}

GlobalBlock FileDropList::ToDropFilesBlock() const {
    GlobalBlock block = GlobalBlock::Alloc(DropFilesBlockSize(), true);
    if (block.IsNull()) return block;
    uint8_t* d = block.Data();
    StoreU32LE(d + 0, static_cast<uint32_t>(kDropFilesHeaderSize));  // list offset
    StoreU32LE(d + 4, 0);                                            // drop point x
    StoreU32LE(d + 8, 0);                                            // drop point y
    StoreU32LE(d + 12, 0);                                           // non-client flag
    StoreU32LE(d + 16, 0);                                           // wide flag: UTF-8 list
    size_t pos = kDropFilesHeaderSize;
    for (const auto& p : paths_) {
        const std::string& s = p.native();
        std::memcpy(d + pos, s.data(), s.size());
        pos += s.size() + 1;  // the NUL is already there (zeroed block)
    }
    return block;
}

std::optional<FileDropList> FileDropList::FromDropFilesBlock(const uint8_t* data, size_t size) {
    if (data == nullptr) return std::nullopt;
    ByteReader r(data, size);
    uint32_t offset = r.U32LE();
    r.Skip(12);  // drop point, non-client flag
    uint32_t wide = r.U32LE();
    // Must come before the subtraction below, which would wrap around for an offset beyond the
    // size. An offset equal to the size passes and gives an empty list.
    if (!r.Ok() || offset < kDropFilesHeaderSize || offset > size) return std::nullopt;
    FileDropList list;
    if (wide == 0) {
        auto parsed = FromMultiString(std::string_view(reinterpret_cast<const char*>(data) + offset, size - offset));
        return parsed;
    }
    // UTF-16LE strings, each with a 16-bit NUL, ended by an empty one (or the end of the block).
    r.Seek(offset);
    while (r.Remaining() >= 2) {
        std::u16string s;
        bool terminated = false;
        while (r.Remaining() >= 2) {
            char16_t c = static_cast<char16_t>(r.U16LE());
            if (c == 0) {
                terminated = true;
                break;
            }
            s.push_back(c);
        }
        // A string cut off by the end of the block refuses the whole block, rather than returning
        // a shortened path.
        if (!terminated) return std::nullopt;
        if (s.empty()) break;
        std::string utf8 = WideToAnsi(s);
        if (utf8.empty() || !list.Add(fs::path(utf8))) return std::nullopt;
    }
    return list;
}

std::string FileDropList::ToMultiString() const {
    std::string out;
    out.reserve(DropFilesBlockSize() - kDropFilesHeaderSize);
    for (const auto& p : paths_) {
        out += p.native();
        out += '\0';
    }
    out += '\0';
    return out;
}

// For /a and /bc, pos goes 0, 3, 7, and the NUL at 7 ends the list. Data that stops right after a
// string's NUL is accepted too, and bytes after the closing empty string are ignored.
std::optional<FileDropList> FileDropList::FromMultiString(std::string_view list) {
    FileDropList out;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t nul = list.find('\0', pos);
        if (nul == std::string_view::npos) return std::nullopt;
        if (nul == pos) break;  // the closing empty string
        out.Add(fs::path(std::string(list.substr(pos, nul - pos))));
        pos = nul + 1;
    }
    return out;
}

// Relative paths have no file URI and are left out, as are paths GLib cannot convert, so the
// result may hold fewer entries than the list.
std::string FileDropList::ToUriList() const {
    std::string out;
    for (const auto& p : paths_) {
        if (!p.is_absolute()) continue;
        gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        if (uri == nullptr) continue;
        out += uri;
        out += "\r\n";
        g_free(uri);
    }
    return out;
}

FileDropList FileDropList::FromUriList(std::string_view text) {
    FileDropList out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its line break; pos then moves past the size and ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        gchar* host = nullptr;
        gchar* file = g_filename_from_uri(line.c_str(), &host, nullptr);
        bool local =
            host == nullptr || std::strcmp(host, "localhost") == 0 || std::strcmp(host, g_get_host_name()) == 0;
        if (file != nullptr && local) out.Add(fs::path(file));
        // g_free accepts null, so both can be released whichever way the conversion went.
        g_free(file);
        g_free(host);
    }
    return out;
}

// A path that Add refuses gives an empty block.
GlobalBlock CreateDropFilesForPath(const fs::path& path) {
    FileDropList list;
    if (!list.Add(path)) return {};
    return list.ToDropFilesBlock();
}

}  // namespace orv
