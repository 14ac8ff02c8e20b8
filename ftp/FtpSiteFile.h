// The FTP site file: one password-protected ZIP member holding the sites' inner data.
//
// Inner data (all integers little-endian): "OrvidexFTP0200", a 32-bit payload length, then
// folder blocks depth first. A block is the folder's path text ("FTP Neighborhood" for the
// root, else the parent's path, "/" and the caption) with its NUL, one record per site of the
// folder in tree order, two NULs, then the blocks of its site folders. A site record is the
// name, a 0x20 byte, and the other 20 fields: NUL-terminated UTF-8 texts and 32-bit integers.
// Passwords are never written, except an anonymous site's (an e-mail address, kept plain).
// Older files kept passwords scrambled (common/SecretScrambler.h); they are read and marked so
// that the next save moves them to the keyring.
//
// Reading stops, keeping what was read, at the end of the payload, at the end of the data, at
// a text of 4,096 bytes or more, and at a record that is cut short or lacks its 0x20.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archives/ZipCommandRecords.h"

namespace orv::ftp {

class FtpSiteTree;

inline constexpr char kSiteFileMagic[] = "OrvidexFTP0200";
inline constexpr size_t kSiteTextLimit = 4096;
// The ZIP password of the site file: a setting with this default. It hides nothing; the file
// holds no password.
inline constexpr char kDefaultSiteFileZipPassword[] = "q7rw3zk8mv";
// The largest member the reader unpacks (100,000 sites take a few megabytes).
inline constexpr uint64_t kSiteFileMemberLimit = uint64_t(64) << 20;

std::vector<uint8_t> WriteSiteData(const FtpSiteTree& tree);

struct SiteDataRead {
    size_t sites = 0;
    size_t legacyPasswords = 0;  // scrambled passwords read from an older file
    bool complete = false;       // the payload was read to its end without damage
};
// Adds the folders and sites of the inner data to the tree.
SiteDataRead ReadSiteData(std::span<const uint8_t> data, FtpSiteTree& tree);

// $XDG_CONFIG_HOME/Kestrane/Orvella/Orvixsite.kst
std::filesystem::path SiteFilePath();

enum class SiteFileStatus { Loaded, Missing, Empty, NotRegular, Unreadable, TooLarge };
struct SiteFileLoad {
    SiteFileStatus status = SiteFileStatus::Missing;
    SiteDataRead read;
    std::string detail;
};
// Reads the site file into the tree. Anything but Loaded leaves the tree as it was.
SiteFileLoad LoadSiteFile(const std::filesystem::path& path, FtpSiteTree& tree,
                          const std::string& zipPassword = kDefaultSiteFileZipPassword);

struct SiteFileSave {
    bool ok = false;
    std::string error;
};
// Writes the inner data as the one member of a new archive in the private temporary folder,
// then puts that archive in place of the site file (mode 0600) through an atomic replace: a
// failed save leaves the old file as it was. `messages` (MessageDisplayAdd, may be null) shows
// the engine's failure as a box; it waits for the UI thread when called from another thread,
// so a caller on a worker must not be waited for by the UI thread meanwhile.
SiteFileSave SaveSiteFile(const std::filesystem::path& path, std::span<const uint8_t> innerData,
                          const std::string& zipPassword = kDefaultSiteFileZipPassword,
                          archives::ZipMessageCallback messages = nullptr);

}  // namespace orv::ftp
