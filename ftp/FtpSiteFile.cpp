/*
 * Turns a site tree into bytes and back, and keeps those bytes as the one member of an encrypted
 * ZIP archive. WriteSiteData puts a magic and a length before a run of folder blocks, each holding
 * a path and its sites; ReadSiteData walks the same layout and inserts what it finds into a tree.
 * The fields carry no tags, so PutSite and ReadSite must keep the same order. SaveSiteFile takes
 * bytes already made, zips them in a temporary folder and writes the archive to its place, while
 * LoadSiteFile unpacks the member into memory and hands it to ReadSiteData.
 */
#include "ftp/FtpSiteFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "archives/ZipCommandRecords.h"
#include "archives/ZipEngine.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/SecretScrambler.h"
#include "common/TempFolder.h"
#include "ftp/FtpSiteTree.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/paths/XdgDirs.h"

namespace orv::ftp {
namespace {

constexpr size_t kMagicLength = 14;
// The magic's 14 bytes plus a 4-byte payload length.
constexpr size_t kPayloadStart = 18;

// ---- writing ----

// A text as the reader takes it back: up to its first NUL, shorter than the text limit (cut
// at a character boundary).
void PutText(ByteWriter& w, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (text.size() >= kSiteTextLimit) {
        // Leaves room for the NUL within the limit the reader searches. If the first byte to be
        // cut is a continuation byte, the cut moves back to its lead byte, so the whole character
        // goes.
        size_t cut = kSiteTextLimit - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    w.Text(text);
    w.U8(0);
}

void PutSite(ByteWriter& w, const FtpSite& s) {
    PutText(w, s.name);
    // ReadSite demands this byte right after the name and gives up without it.
    w.U8(0x20);
    PutText(w, s.address);
    PutText(w, s.user);
    w.I32LE(s.savePassword);
    // Other sites get an empty text, which keeps the field's place without storing the password.
    // The firewall password below is left empty for all sites.
    PutText(w, s.anonymous ? std::string_view(s.password) : std::string_view());
    PutText(w, s.account);
    w.I32LE(s.anonymous);
    w.I32LE(s.passive);
    w.I32LE(s.port);
    PutText(w, s.firewallHost);
    PutText(w, s.firewallUser);
    w.I32LE(s.saveFirewallPassword);
    PutText(w, {});
    w.I32LE(s.firewallPort);
    w.I32LE(s.firewallType);
    PutText(w, s.ftpFolder);
    PutText(w, s.localFolder);
    PutText(w, s.host);
    PutText(w, s.namePattern);
    PutText(w, s.includeMasks);
    PutText(w, s.excludeMasks);
}

// Blocks follow one another and are not nested: a folder's sites and closing bytes come first,
// then its subfolders' blocks. A root "Sites" with a folder "Work" gives the paths "Sites" and
// "Sites/Work", so the path alone tells where a block belongs.
void PutFolderBlock(ByteWriter& w, const FtpSiteTree& tree, SiteItemId folder, const std::string& path) {
    PutText(w, path);
    for (SiteItemId child : tree.Children(folder))
        if (FtpSite* site = tree.Site(child)) PutSite(w, *site);
    // The reader takes the first zero as an empty site name and the second as proof that the block
    // ends.
    w.U8(0);
    w.U8(0);
    for (SiteItemId child : tree.Children(folder))
        if (tree.Kind(child) == FTP_ITEM_SITE_FOLDER) PutFolderBlock(w, tree, child, path + "/" + tree.Caption(child));
}

// ---- reading ----

bool ValidUtf8(std::string_view s) {
    size_t k = 0;
    while (k < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[k]);
        // The lead byte gives the length, and 0 marks a byte that cannot start a character. In
        // "caf" followed by the single byte 0xE9, that byte asks for 3 bytes where 1 is left, so
        // the text is not UTF-8 and Text converts it from Windows-1252.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || k + n > s.size()) return false;
        if (n == 2 && c < 0xC2) return false;
        for (size_t j = 1; j < n; ++j)
            if ((static_cast<unsigned char>(s[k + j]) & 0xC0) != 0x80) return false;
        k += n;
    }
    return true;
}

// Texts of files written on other systems may be in Windows-1252.
std::string FromCp1252(std::string_view s) {
    static const uint16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        unsigned c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        // Only 0x80 to 0x9F need the table; from 0xA0 up the byte is the code point itself. 0xE9
        // is thus written as the two bytes 0xC3 0xA9.
        unsigned u = c < 0xA0 ? k80[c - 0x80] : c;
        if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

class SiteDataReader {
public:
    // Reading stops at end, which may lie before the end of data but must not lie past it.
    SiteDataReader(std::span<const uint8_t> data, size_t end) : r_(data.data(), end) {}

    // A NUL-terminated text; false at the end of the data or at an over-long text.
    bool Text(std::string& out) {
        const uint8_t* start = r_.Data() + r_.Pos();
        // The NUL must lie within both the data and the limit, so the search cannot run past
        // either.
        const size_t room = std::min(r_.Remaining(), kSiteTextLimit);
        const void* nul = std::memchr(start, 0, room);
        if (!nul) return false;
        size_t n = size_t(static_cast<const uint8_t*>(nul) - start);
        std::string_view raw(reinterpret_cast<const char*>(start), n);
        out = ValidUtf8(raw) ? std::string(raw) : FromCp1252(raw);
        r_.Skip(n + 1);
        return true;
    }
    bool Int(int32_t& v) {
        if (!r_.Has(4)) return false;
        v = r_.I32LE();
        return true;
    }
    bool Byte(uint8_t& v) {
        if (!r_.Has(1)) return false;
        v = r_.U8();
        return true;
    }
    bool AtEnd() const { return r_.AtEnd(); }

private:
    ByteReader r_;
};

// A scrambled password of an older file: the bytes up to the terminator the encoder stored.
std::string DecodeLegacyPassword(const std::string& text) {
    std::vector<uint8_t> bytes = DecodeSecretBase64(text, text.size());
    auto nul = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    if (nul == bytes.end()) return {};  // no terminator: not a password this coder wrote
    std::string out(bytes.begin(), nul);
    return ValidUtf8(out) ? out : FromCp1252(out);
}

// Starts after the name, which ReadSiteData has already read. The && chain reads the fields
// strictly in file order and stops at the first that fails. On false the site is only partly
// filled and must be dropped.
bool ReadSite(SiteDataReader& in, FtpSite& s, size_t& legacy) {
    uint8_t blank = 0;
    if (!in.Byte(blank) || blank != 0x20) return false;
    std::string password, firewallPassword;
    bool ok = in.Text(s.address) && in.Text(s.user) && in.Int(s.savePassword) && in.Text(password) &&
              in.Text(s.account) && in.Int(s.anonymous) && in.Int(s.passive) && in.Int(s.port) &&
              in.Text(s.firewallHost) && in.Text(s.firewallUser) && in.Int(s.saveFirewallPassword) &&
              in.Text(firewallPassword) && in.Int(s.firewallPort) && in.Int(s.firewallType) && in.Text(s.ftpFolder) &&
              in.Text(s.localFolder) && in.Text(s.host) && in.Text(s.namePattern) && in.Text(s.includeMasks) &&
              in.Text(s.excludeMasks);
    if (!ok) return false;
    if (s.anonymous) {
        // An anonymous site's password is stored as plain text and needs no decoding.
        s.password = password;
    } else if (!password.empty()) {
        s.password = DecodeLegacyPassword(password);
        // Set only when decoding gave something, so an undecodable password is not counted. The
        // count is of passwords, not sites: one site can add two.
        s.legacyPassword = !s.password.empty();
        legacy += s.legacyPassword ? 1 : 0;
    }
    if (!firewallPassword.empty()) {
        s.firewallPassword = DecodeLegacyPassword(firewallPassword);
        s.legacyFirewallPassword = !s.firewallPassword.empty();
        legacy += s.legacyFirewallPassword ? 1 : 0;
    }
    return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<uint8_t> WriteSiteData(const FtpSiteTree& tree) {
    ByteWriter w(4096);
    w.Text(std::string_view(kSiteFileMagic, kMagicLength));
    // Placeholder for the length, patched below once the size is known. The length leaves out the
    // 18 header bytes, so 118 bytes in all store 100.
    w.U32LE(0);
    PutFolderBlock(w, tree, tree.Root(), tree.Caption(tree.Root()));
    w.PatchU32LE(kMagicLength, uint32_t(w.Size() - kPayloadStart));
    return w.Take();
}

// Fills the tree as it goes: on damaged data the sites read up to that point stay in it, and the
// result is returned before complete is set.
SiteDataRead ReadSiteData(std::span<const uint8_t> data, FtpSiteTree& tree) {
    SiteDataRead result;
    if (data.size() < kPayloadStart) return result;
    const uint64_t payload = LoadU32LE(data.data() + kMagicLength);
    // Bytes after the stated payload are ignored, and a length beyond the data is cut to what is
    // there. The sum is made in 64 bits, so the largest stored length cannot wrap.
    const size_t end = size_t(std::min<uint64_t>(data.size(), kPayloadStart + payload));
    SiteDataReader in(data, end);
    // Skip the header: the magic and version play no part in reading.
    for (size_t k = 0; k < kPayloadStart; ++k) {
        uint8_t b;
        in.Byte(b);
    }
    // 0 means that no block is open and the next non-empty text is a folder path; otherwise the
    // next text is a site name or the block's end.
    SiteItemId folder = 0;
    const std::string& rootCaption = tree.Caption(tree.Root());
    std::string text;
    while (!in.AtEnd()) {
        if (!in.Text(text)) return result;
        if (!folder) {
            if (text.empty()) continue;
            size_t slash = text.find('/');
            // A path without "/" is the root, whatever its caption (another language's file).
            if (EqualNoCase(text, rootCaption) || slash == std::string::npos)
                folder = tree.Root();
            else
                folder = tree.InsertPathItems(text.substr(slash + 1), tree.Root(), nullptr);
            continue;
        }
        if (text.empty()) {
            uint8_t second = 0;
            if (!in.Byte(second)) break;
            if (second != 0) return result;  // a block must close with two zero bytes
            folder = 0;
            continue;
        }
        auto site = std::make_unique<FtpSite>();
        if (!ReadSite(in, *site, result.legacyPasswords)) return result;
        // The name read above serves as the path below the current folder; ReadSite does not see
        // it.
        tree.InsertPathItems(text, folder, std::move(site));
        ++result.sites;
    }
    // False when the data ended before the length in the header said it would.
    result.complete = (end == kPayloadStart + payload);
    return result;
}

std::filesystem::path SiteFilePath() { return plat::ProgramConfigFolder() / "Orvixsite.kst"; }

SiteFileLoad LoadSiteFile(const std::filesystem::path& path, FtpSiteTree& tree, const std::string& zipPassword) {
    SiteFileLoad load;
    struct stat st {};
    // A missing file returns here with the status still at its initial value.
    if (::stat(path.c_str(), &st) != 0) return load;
    if (!S_ISREG(st.st_mode)) {
        load.status = SiteFileStatus::NotRegular;
        return load;
    }
    if (st.st_size == 0) {
        load.status = SiteFileStatus::Empty;
        return load;
    }
    // One record serves three calls in turn: count the members, read the entry's details, then
    // unpack it. Only function and the output fields change between them.
    archives::UnzipCommandRecord r;
    archives::InitUnzipCommand(r);
    archives::ZIPINFO info{};
    r.function = archives::kUnzipCount;
    r.zipFile = path.string();
    r.zipInfo = &info;
    r.index = 0;
    r.decrypt = 1;
    r.decryptCode = zipPassword;
    r.noPrompt = 1;
    // Set ahead of the calls, so that a failure in one of them returns with this status.
    load.status = SiteFileStatus::Unreadable;
    if (archives::dunzipS(r) != archives::kUnzipOk || r.returnCount != 1) {
        load.detail = r.errorDetail.empty() ? "the site file must hold exactly one member" : r.errorDetail;
        return load;
    }
    r.function = archives::kUnzipEntryInfo;
    if (archives::dunzipS(r) != archives::kUnzipOk) {
        load.detail = r.errorDetail;
        return load;
    }
    // Refuses by the stated size before anything is unpacked. That size can be unknown, so the
    // same limit is also given to the unpacking below.
    if (info.unpackedSize != archives::kUnknownSize && info.unpackedSize > kSiteFileMemberLimit) {
        load.status = SiteFileStatus::TooLarge;
        return load;
    }
    std::vector<uint8_t> bytes;
    r.function = archives::kUnzipToMemory;
    r.memoryOut = &bytes;
    r.limits.maxEntryBytes = kSiteFileMemberLimit;
    if (archives::dunzipS(r) != archives::kUnzipOk) {
        load.detail = r.errorDetail;
        return load;
    }
    // Tells only that the member was unpacked; whether its contents were read to the end is in
    // load.read.
    load.status = SiteFileStatus::Loaded;
    load.read = ReadSiteData(bytes, tree);
    return load;
}

SiteFileSave SaveSiteFile(const std::filesystem::path& path, std::span<const uint8_t> innerData,
                          const std::string& zipPassword, archives::ZipMessageCallback messages) {
    SiteFileSave save;
    // The inner data and the new archive are made in a folder of their own inside the private
    // temporary folder; the member is stored under the inner file's name.
    std::filesystem::path work = MakeTempFile("sh", ".d");
    if (work.empty()) {
        save.error = "cannot make a temporary file";
        return save;
    }
    std::error_code ec;
    // MakeTempFile's path is used only for its name: whatever is there is removed and a folder
    // made in its place. create_directory also returns false when the name exists, so a folder
    // that is already there is not used.
    std::filesystem::remove(work, ec);
    if (!std::filesystem::create_directory(work, ec)) {
        save.error = "cannot make a temporary folder: " + ec.message();
        return save;
    }
    struct Cleanup {
        std::filesystem::path dir;
        // Runs on every return from here on, so the unencrypted inner file does not stay behind.
        ~Cleanup() { RemoveTreeNoFollow(dir); }
    } cleanup{work};
    const std::filesystem::path inner = work / "sites";
    const std::filesystem::path archive = work / "site.kst";
    {
        std::ofstream out(inner, std::ios::binary);
        out.write(reinterpret_cast<const char*>(innerData.data()), std::streamsize(innerData.size()));
        // Flushed before the test, so that a write error held back by buffering shows here. The
        // enclosing block closes the file before it is zipped.
        out.flush();
        if (!out) {
            save.error = "cannot write " + inner.string();
            return save;
        }
    }
    archives::ZipCommandRecord z;
    archives::InitZipCommand(z);
    z.function = archives::kZipAdd;
    z.zipFile = archive.string();
    z.items = {inner};
    z.noDirectoryNames = 1;
    z.level = 9;
    z.encrypt = 1;
    z.encryptCode = zipPassword;
    z.replace = true;
    z.messageCallback = messages;
    if (int rc = archives::dzipS(z); rc != archives::kZipOk) {
        save.error = z.errorDetail.empty() ? "the archive could not be written" : z.errorDetail;
        return save;
    }
    std::ifstream in(archive, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An archive that cannot be opened leaves the stream failed but not at its end, so it stops
    // here instead of replacing the site file with nothing.
    if (!in.good() && !in.eof()) {
        save.error = "cannot read " + archive.string();
        return save;
    }
    if (!plat::EnsurePrivateFolder(path.parent_path())) {
        save.error = "cannot make the folder " + path.parent_path().string();
        return save;
    }
    plat::AtomicOutputFile out;
    plat::AtomicOutputOptions options;
    // Read and write for the owner only.
    options.newMode = 0600;
    options.keepReplacedMode = false;  // the site file stays private even when it was not
    // The steps run in order and stop at the first that fails, and save.ok is set only after
    // Commit has succeeded.
    if (!out.Open(path, options) || !out.Write(std::string_view(bytes)) || !out.Commit()) {
        save.error = out.Error();
        return save;
    }
    save.ok = true;
    return save;
}

}  // namespace orv::ftp
