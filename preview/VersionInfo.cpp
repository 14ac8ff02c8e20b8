/*
 * Fills a version record from the version resource of a PE file and turns it into list lines.
 * ReadFileVersion clears the caller's record, picks and maps the file, and lets ReadVersionBytes
 * parse it into a second record, which is copied over only on success. VersionListLines formats
 * the result and takes the read's outcome as a flag, so a failed read gives a single notice line.
 */
#include "preview/VersionInfo.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "imaging/formats/MappedFile.h"
#include "platform/pe/PeResources.h"

namespace orv::preview {

const std::array<const char*, kVersionStringCount> kVersionStringKeys = {
    "FileVersion",      "ProductVersion", "CompanyName", "FileDescription", "InternalName", "LegalCopyright",
    "OriginalFilename", "ProductName",    "Comments",    "LegalTrademarks", "PrivateBuild", "SpecialBuild"};

void FileVersionInfo::Reset() {
    path.clear();
    fileVersion = {};
    productVersion = {};
    for (std::string& s : strings) s.clear();
}

namespace {

// The first n characters (code points) of UTF-8 text.
std::string FirstCharacters(const std::string& s, size_t n) {
    // Counts lead bytes and steps over the continuation bytes (10xxxxxx) after each, so the cut
    // never splits a well-formed sequence: two characters of "aéb" are three bytes.
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return s.substr(0, i);
}

// Text of nothing but white space comes back empty, which ReadFileVersion takes as a request for
// the running program.
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

}  // namespace

bool CQvlVersionInfo::ReadVersionBytes(FileVersionInfo& info, std::span<const uint8_t> file) const {
    std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(file);
    if (!pe) return false;
    const plat::pe::ResId type = plat::pe::ResId::Number(plat::pe::kRtVersion);
    const std::vector<plat::pe::ResId> names = pe->Names(type);
    // When the file holds several version resources, only the first one listed is read.
    if (names.empty()) return false;
    std::optional<std::span<const uint8_t>> block = pe->Find(type, names.front());
    if (!block) return false;
    std::optional<plat::pe::VersionResource> ver = plat::pe::VersionResource::Parse(*block);
    if (!ver || !ver->Fixed()) return false;
    const plat::pe::FixedVersion& f = *ver->Fixed();
    // Each 32-bit half packs two numbers, the higher one on top: fileMS 0x000A0002 with fileLS
    // 0x00010005 gives 10, 2, 1, 5.
    info.fileVersion = {uint16_t(f.fileMS >> 16), uint16_t(f.fileMS), uint16_t(f.fileLS >> 16), uint16_t(f.fileLS)};
    info.productVersion = {uint16_t(f.productMS >> 16), uint16_t(f.productMS), uint16_t(f.productLS >> 16),
                           uint16_t(f.productLS)};
    char key[16];
    // Language first, then code page, four hex digits each; the defaults give "040904b0". The
    // masks keep the key at eight digits.
    std::snprintf(key, sizeof key, "%04x%04x", unsigned(language_ & 0xFFFF), unsigned(codePage_ & 0xFFFF));
    for (size_t i = 0; i < kVersionStringCount; ++i) {
        // A string the block lacks is left as it was, so the record must be empty beforehand for
        // old text not to remain.
        if (std::optional<std::string> v = ver->String(key, kVersionStringKeys[i]))
            info.strings[i] = FirstCharacters(*v, 255);
    }
    return true;
}

bool CQvlVersionInfo::ReadFileVersion(FileVersionInfo& info, std::string_view pathText) const {
    info.Reset();
    std::filesystem::path path(Trim(pathText));
    if (path.empty()) {
        // The running program: on this system an ELF file, which has no version resource; it is
        // read all the same so that the answer comes from the file, not from an assumption.
        std::error_code ec;
        path = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return false;
    }
    img::MappedFile file;
    if (!file.Open(path)) return false;
    // Parsing can throw after some fields are set; working on a local record leaves the caller's
    // one cleared on every failure.
    FileVersionInfo read;
    try {
        if (!ReadVersionBytes(read, file.Bytes())) return false;
    } catch (const std::bad_alloc&) {
        return false;  // a damaged file asks for more than there is: no version information
    } catch (const std::length_error&) {
        return false;
    }
    info = read;
    info.path = path.string();
    return true;
}

std::vector<std::string> VersionListLines(const FileVersionInfo& info, bool read) {
    if (!read) return {"Version information is not available"};
    const auto& s = info.strings;
    // The versions shown are the resource's strings, not the numbers of the fixed part, and the
    // legal trademarks have no line.
    return {"*---------------------------------------------------------*",
            "ModuleName: " + info.path,
            "FileVersion: " + s[kVsFileVersion],
            "ProdVersion: " + s[kVsProductVersion],
            "CompanyName: " + s[kVsCompanyName],
            "FileDescription: " + s[kVsFileDescription],
            "InternalName: " + s[kVsInternalName],
            "LegalCopyright: " + s[kVsLegalCopyright],
            "OriginalFileName: " + s[kVsOriginalFilename],
            "ProductName: " + s[kVsProductName],
            "Comments: " + s[kVsComments],
            "PrivateBuild: " + s[kVsPrivateBuild],
            "SpecialBuild: " + s[kVsSpecialBuild]};
}

}  // namespace orv::preview
