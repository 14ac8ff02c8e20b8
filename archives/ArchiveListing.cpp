/*
 * Builds the entry list and summary of one archive in the caller's ListingContext.
 * ReadArchiveListing clears the context, settles the kind and runs the lister for that kind;
 * ListArchive does the same and then shows an unread note as a warning. Each lister gets its
 * entries from a format reader, puts them into a ListingBlock and ends in Finish, which adds up
 * the totals and leaves the block in the context. The totals are added to what the context already
 * holds, so the clearing must come first. A lister that returns false may leave half-filled
 * fields, which ReadArchiveListing wipes.
 */
#include "archives/ArchiveListing.h"

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>

#include "archives/RarLibrary.h"
#include "archives/ZipEngine.h"
#include "archives/formats/ArjReader.h"
#include "archives/formats/BinHexReader.h"
#include "archives/formats/CabReader.h"
#include "archives/formats/GzipReader.h"
#include "archives/formats/LhaReader.h"
#include "archives/formats/TarReader.h"
#include "archives/formats/UuencodeReader.h"
#include "archives/mail/MimeMessage.h"
#include "common/NameHelpers.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/PathHelpers.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

// The extension after the last '.' of the file name, lower-cased; none for ".name".
std::string FileExtension(const fs::path& path) {
    std::string ext(GetFileExtension(path.string()));
    // tolower is only defined for values an unsigned char can hold, so a byte above 0x7F must not
    // reach it as a negative char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

bool IsUuencodeExtension(const fs::path& p) {
    std::string ext = FileExtension(p);
    return ext == "uue" || ext == "uu";
}

bool IsArjExtension(const fs::path& p) { return FileExtension(p) == "arj"; }
bool IsLzhExtension(const fs::path& p) { return FileExtension(p) == "lzh"; }
bool IsCabExtension(const fs::path& p) { return FileExtension(p) == "cab"; }
bool IsRarExtension(const fs::path& p) { return FileExtension(p) == "rar"; }

// The extension is compared first, so the content of a file with another extension is not tested.
// ListingKind is wider: it accepts ZIP content under an extension that no other test claims.
bool IsZipJarOrExeArchive(const fs::path& path) {
    std::string ext = FileExtension(path);
    return (ext == "zip" || ext == "jar" || ext == "exe") && IsZipArchive(path);
}

namespace {

// Adds every kept entry to the totals and finishes the listing.
bool Finish(ListingContext& c, const fs::path& path, ListingBlock block, int32_t kind, bool walkNames) {
    for (size_t i = 0; i < block.size(); ++i) {
        ZIPINFO& e = block[i];
        // The ZIP lister passes false: it has already set folderLength from the last '/', and a
        // second pass could move it to a backslash inside the name.
        if (walkNames) {
            SetEntryNameOffset(e);
            MarkLongEntryName(e);
        }
        // kUnknownSize has all bits set, so adding it would wrap the sum: 100 plus it gives 99.
        // The packed size of such an entry still counts.
        if (e.unpackedSize != kUnknownSize) c.listing.totalUnpacked += e.unpackedSize;
        c.listing.totalPacked += e.packedSize;
    }
    c.listing.count = int32_t(block.size());
    c.listing.kind = kind;
    c.ListingBlockHandle = std::move(block);
    SetCurrentArchiveEntry(c, path);
    c.CurrentArchivePath = path.string();
    return true;
}

// Drives the engine through one command record: count, comment length, comment, then one call per
// entry. The record keeps the session between calls, so all of them must use the same r. The entry
// limit is not tested here but handed over in r.limits. One entry that cannot be read fails the
// whole listing, unlike the walked formats.
bool ListZipArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.zipFile = path.string();
    r.limits = limits;
    r.function = kUnzipCount;
    r.noPrompt = 1;
    int result = dunzipS(r);
    if (result != kUnzipOk && result != kUnzipFileNotFound) return false;
    if (result == kUnzipFileNotFound && !r.session) return false;  // nothing was opened
    // Kept aside because the next commands reuse returnCount for the comment.
    uint32_t count = r.returnCount;
    r.function = kUnzipCommentLength;
    dunzipS(r);
    // The length goes back in with the copy command, so a 9000-byte comment is cut to 5000.
    r.returnCount = std::min<uint32_t>(r.returnCount, uint32_t(kArchiveCommentMax));
    r.function = kUnzipCopyComment;
    r.comment = &c.listing.ArchiveCommentText;
    dunzipS(r);
    r.comment = nullptr;
    if (count == 0) return false;

    ListingBlock block{size_t(count)};
    ZIPINFO scratch;
    r.zipInfo = &scratch;
    r.function = kUnzipNextEntry;
    // returnCount last served the comment, so the entry count is put back before the walk.
    r.returnCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (dunzipS(r) != kUnzipOk) return false;
        // The folder part ends at the last "/": a backslash in the engine's name is a character of
        // it (SetEntryNameOffset would take it for a separator once the listing shows folders so).
        const size_t lastSlash = scratch.name.rfind('/');
        // After this line a folder separator looks the same as a backslash of the name, which is
        // why lastSlash is taken before it. For "docs/a\b.txt" it is 4, while the last backslash
        // afterwards is at 6.
        std::replace(scratch.name.begin(), scratch.name.end(), '/', '\\');
        // Names without the long-name bit are lower-cased, but only their ASCII letters; bytes
        // from 0x80 up stay as stored.
        if (!(scratch.attributes & kAttrLongName)) {
            std::transform(scratch.name.begin(), scratch.name.end(), scratch.name.begin(),
                           [](unsigned char ch) { return char(ch < 0x80 ? std::tolower(ch) : ch); });
        }
        // folderLength has 16 bits, so an offset above 65535 becomes 0, the value for no folder,
        // and not a wrapped number.
        if (scratch.folderLength != 0)
            scratch.folderLength = lastSlash == std::string::npos || lastSlash > 0xFFFF ? 0 : uint16_t(lastSlash);
        // A copy, not a move: scratch remains the target of r.zipInfo for the next entry.
        block[i] = scratch;
    }
    return Finish(c, path, std::move(block), kArchiveZip, false);
}

bool ListGzipArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    ListingBlock block{size_t(1)};
    GzipReader reader(limits);
    if (!reader.GetGzipEntryInfo(path, block[0])) return false;
    // The note is shown from here, so it also appears when the caller used ReadArchiveListing.
    if (!reader.LastNote().empty()) GetNotifier().Show(NoticeKind::Information, reader.LastNote());
    return Finish(c, path, std::move(block), kArchiveGzip, true);
}

// Every section of a uuencoded file shows the file's own size, date and attributes, index 0.
bool ListUuencodeArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    ReadUuencodePreamble(path, c.listing.ArchiveCommentText);
    int n = CountUuencodeSections(path);
    // A negative count is refused before the cast, which would turn it into a huge number.
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    std::vector<ZIPINFO> entries;
    if (ListUuencodeNames(path, entries) <= 0) return false;
    ListingBlock block{entries.size()};
    for (size_t i = 0; i < entries.size(); ++i) {
        block[i].name = std::move(entries[i].name);
        if (!StatFileIntoEntry(path, block[i])) return false;
    }
    return Finish(c, path, std::move(block), kArchiveUuencode, true);
}

bool ListBinHexArchive(ListingContext& c, const fs::path& path) {
    ListingBlock block{size_t(1)};
    if (!ListBinHexFile(path, block[0])) return false;
    return Finish(c, path, std::move(block), kArchiveBinHex, true);
}

// For a reader that can count its entries first, so that too many are refused before they are
// collected.
template <typename CountFn, typename ListFn>
bool ListCounted(ListingContext& c, const fs::path& path, int32_t kind, const ExtractLimits& limits, CountFn count,
                 ListFn list) {
    int n = count(path);
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    std::vector<ZIPINFO> entries;
    int filled = list(path, entries);
    if (filled <= 0) return false;
    // The smallest of the three keeps the loop inside the collected entries and the tested count:
    // 5 reported, 4 counted and 5 collected keep 4.
    size_t keep = std::min({size_t(filled), size_t(n), entries.size()});
    ListingBlock block{keep};
    for (size_t i = 0; i < keep; ++i) {
        block[i] = std::move(entries[i]);
        block[i].index = uint32_t(i);
    }
    return Finish(c, path, std::move(block), kind, true);
}

// A TAR, ARJ or LHA walk ends at a damaged header or an entry that goes beyond the end of the
// file: the entries before it are listed, and the listing's unread note says where the rest
// was lost.
template <typename ListFn>
bool ListWalked(ListingContext& c, const fs::path& path, int32_t kind, const ExtractLimits& limits, ListFn list) {
    std::vector<ZIPINFO> entries;
    std::string unread;
    // The return value is ignored: whether anything was collected decides, since a walk that broke
    // off can still have usable entries.
    list(path, entries, &unread);
    // Stored before the tests below, so that a listing that fails can still say why.
    c.listing.unread = std::move(unread);
    // An archive over the limit is refused whole, not cut down to it.
    if (entries.empty() || uint64_t(entries.size()) > limits.maxEntries) return false;
    ListingBlock block{entries.size()};
    for (size_t i = 0; i < entries.size(); ++i) {
        block[i] = std::move(entries[i]);
        block[i].index = uint32_t(i);
    }
    return Finish(c, path, std::move(block), kind, true);
}

bool ListRarArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    int n = CountRarEntries(path, &c.listing.ArchiveCommentText);
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    std::vector<ZIPINFO> entries;
    // The tested count is passed along with the request. The entries keep the index they arrive
    // with; they are not renumbered as in ListCounted.
    int got = ReadRarEntries(path, entries, size_t(n));
    if (got <= 0) return false;
    ListingBlock block{size_t(got)};
    for (size_t i = 0; i < size_t(got); ++i) block[i] = std::move(entries[i]);
    return Finish(c, path, std::move(block), kArchiveRar, true);
}

// Each part of a mail file shows its decoded size; the text before the message is the comment.
bool ListMimeArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    mail::ReadMimePreamble(path, c.listing.ArchiveCommentText);
    std::vector<ZIPINFO> entries;
    int n = mail::ListMimeParts(path, entries);
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    ListingBlock block{entries.size()};
    for (size_t i = 0; i < entries.size(); ++i) {
        // This must come before the assignments below: it writes the mail file's own sizes, which
        // the decoded ones then replace. The file's date and attributes stay.
        if (!StatFileIntoEntry(path, block[i])) return false;
        block[i].name = std::move(entries[i].name);
        block[i].unpackedSize = entries[i].unpackedSize;
        block[i].packedSize = entries[i].packedSize;
        block[i].index = uint32_t(i);
    }
    return Finish(c, path, std::move(block), kArchiveMime, true);
}

// A kind sent through ListWalked also needs its message in UnreadMessageId. A number without a
// case, such as 6, gives false.
bool RunLister(ListingContext& c, const fs::path& path, int32_t kind, const ExtractLimits& limits) {
    switch (kind) {
    case kArchiveZip: return ListZipArchive(c, path, limits);
    case kArchiveGzip: return ListGzipArchive(c, path, limits);
    case kArchiveTar: return ListWalked(c, path, kArchiveTar, limits, ListTarEntries);
    case kArchiveCab: return ListCounted(c, path, kArchiveCab, limits, CountCabEntries, ListCabEntries);
    case kArchiveRar: return ListRarArchive(c, path, limits);
    case kArchiveUuencode: return ListUuencodeArchive(c, path, limits);
    case kArchiveBinHex: return ListBinHexArchive(c, path);
    case kArchiveArj: return ListWalked(c, path, kArchiveArj, limits, ListArjEntries);
    case kArchiveMime: return ListMimeArchive(c, path, limits);
    case kArchiveLha: return ListWalked(c, path, kArchiveLha, limits, ListLhaEntries);
    default: return false;
    }
}

}  // namespace

namespace {

// The first matching test wins and extensions are tried before content, so ZIP data in a file
// named x.rar goes to the RAR lister. The result -1 means that no kind fits.
int32_t ListingKind(const fs::path& path, int32_t kindArg) {
    // The low 16 bits are read as a signed number: 0x10001 becomes 1, and 0xFFFF becomes -1, which
    // ReadArchiveListing turns down.
    int32_t kind = int32_t(int16_t(kindArg & 0xFFFF));
    if (kind != kArchiveDetect) return kind;
    if (IsUuencodeExtension(path)) return kArchiveUuencode;
    if (IsMimeExtension(path)) return kArchiveMime;
    if (IsGzipExtension(path)) return kArchiveGzip;
    if (IsTarExtension(path)) return kArchiveTar;
    if (IsBinHexExtension(path)) return kArchiveBinHex;
    if (IsRarExtension(path)) return kArchiveRar;
    if (IsCabExtension(path)) return kArchiveCab;
    if (IsArjExtension(path)) return kArchiveArj;
    if (IsLzhExtension(path)) return kArchiveLha;
    if (IsZipArchive(path) || IsFileEmpty(path.string())) return kArchiveZip;
    return -1;
}

// The message of each kind whose walk can stop before the archive's end.
unsigned UnreadMessageId(int32_t kind) {
    switch (kind) {
    case kArchiveTar: return 65303;
    case kArchiveArj: return 65313;
    case kArchiveLha: return 65314;
    default: return 0;
    }
}

}  // namespace

bool ReadArchiveListing(ListingContext& c, const fs::path& path, int32_t kindArg, const ExtractLimits& limits) {
    if (path.empty()) return false;
    ClearArchiveListing(c);
    const int32_t kind = ListingKind(path, kindArg);
    bool ok = kind > 0 && RunLister(c, path, kind, limits);
    if (!ok) {
        // Taken out first because the clearing also empties the note.
        std::string unread = std::move(c.listing.unread);
        ClearArchiveListing(c);
        c.listing.unread = std::move(unread);  // why even the first entries could not be listed
        c.ListingBlockHandle.reset();          // a failed listing leaves no block behind
    }
    return ok;
}

std::string UnreadListingText(const fs::path& path, int32_t kind, const std::string& unread) {
    if (unread.empty()) return {};
    // The kind is worked out again here, so the caller must pass the same path and kind as for the
    // listing. A kind with id 0 shows the note alone.
    const unsigned id = UnreadMessageId(ListingKind(path, kind));
    return (id ? LoadResourceText(id) + "\n" : std::string()) + unread;
}

bool ListArchive(ListingContext& c, const fs::path& path, int32_t kindArg, const ExtractLimits& limits) {
    const bool ok = ReadArchiveListing(c, path, kindArg, limits);
    // Tested whatever ok says: a listing can succeed with the first entries and still have lost
    // the rest.
    if (!c.listing.unread.empty())
        GetNotifier().Show(NoticeKind::Warning, UnreadListingText(path, kindArg, c.listing.unread));
    return ok;
}

}  // namespace orv::archives
