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

bool IsZipJarOrExeArchive(const fs::path& path) {
    std::string ext = FileExtension(path);
    return (ext == "zip" || ext == "jar" || ext == "exe") && IsZipArchive(path);
}

namespace {

// Adds every kept entry to the totals and finishes the listing.
bool Finish(ListingContext& c, const fs::path& path, ListingBlock block, int32_t kind, bool walkNames) {
    for (size_t i = 0; i < block.size(); ++i) {
        ZIPINFO& e = block[i];
        if (walkNames) {
            SetEntryNameOffset(e);
            MarkLongEntryName(e);
        }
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
    uint32_t count = r.returnCount;
    r.function = kUnzipCommentLength;
    dunzipS(r);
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
    r.returnCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (dunzipS(r) != kUnzipOk) return false;
        std::replace(scratch.name.begin(), scratch.name.end(), '/', '\\');
        if (!(scratch.attributes & kAttrLongName)) {
            std::transform(scratch.name.begin(), scratch.name.end(), scratch.name.begin(),
                           [](unsigned char ch) { return char(ch < 0x80 ? std::tolower(ch) : ch); });
        }
        if (scratch.folderLength != 0) SetEntryNameOffset(scratch);
        block[i] = scratch;
    }
    return Finish(c, path, std::move(block), kArchiveZip, false);
}

bool ListGzipArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    ListingBlock block{size_t(1)};
    GzipReader reader(limits);
    if (!reader.GetGzipEntryInfo(path, block[0])) return false;
    if (!reader.LastNote().empty()) GetNotifier().Show(NoticeKind::Information, reader.LastNote());
    return Finish(c, path, std::move(block), kArchiveGzip, true);
}

// Every section of a uuencoded file shows the file's own size, date and attributes, index 0.
bool ListUuencodeArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    ReadUuencodePreamble(path, c.listing.ArchiveCommentText);
    int n = CountUuencodeSections(path);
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

template <typename CountFn, typename ListFn>
bool ListCounted(ListingContext& c, const fs::path& path, int32_t kind, const ExtractLimits& limits, CountFn count,
                 ListFn list) {
    int n = count(path);
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    std::vector<ZIPINFO> entries;
    int filled = list(path, entries);
    if (filled <= 0) return false;
    size_t keep = std::min({size_t(filled), size_t(n), entries.size()});
    ListingBlock block{keep};
    for (size_t i = 0; i < keep; ++i) {
        block[i] = std::move(entries[i]);
        block[i].index = uint32_t(i);
    }
    return Finish(c, path, std::move(block), kind, true);
}

// A TAR walk ends at a damaged header or an entry that goes beyond the end of the file: the
// entries before it are listed, and the message names the entry.
bool ListTarArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    std::vector<ZIPINFO> entries;
    std::string error;
    int n = ListTarEntries(path, entries, &error);
    if (!error.empty()) GetNotifier().Show(NoticeKind::Warning, LoadResourceText(65303) + "\n" + error);
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    ListingBlock block{entries.size()};
    for (size_t i = 0; i < entries.size(); ++i) block[i] = std::move(entries[i]);
    return Finish(c, path, std::move(block), kArchiveTar, true);
}

bool ListRarArchive(ListingContext& c, const fs::path& path, const ExtractLimits& limits) {
    int n = CountRarEntries(path, &c.listing.ArchiveCommentText);
    if (n <= 0 || uint64_t(n) > limits.maxEntries) return false;
    std::vector<ZIPINFO> entries;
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
        if (!StatFileIntoEntry(path, block[i])) return false;
        block[i].name = std::move(entries[i].name);
        block[i].unpackedSize = entries[i].unpackedSize;
        block[i].packedSize = entries[i].packedSize;
        block[i].index = uint32_t(i);
    }
    return Finish(c, path, std::move(block), kArchiveMime, true);
}

bool RunLister(ListingContext& c, const fs::path& path, int32_t kind, const ExtractLimits& limits) {
    switch (kind) {
    case kArchiveZip: return ListZipArchive(c, path, limits);
    case kArchiveGzip: return ListGzipArchive(c, path, limits);
    case kArchiveTar: return ListTarArchive(c, path, limits);
    case kArchiveCab: return ListCounted(c, path, kArchiveCab, limits, CountCabEntries, ListCabEntries);
    case kArchiveRar: return ListRarArchive(c, path, limits);
    case kArchiveUuencode: return ListUuencodeArchive(c, path, limits);
    case kArchiveBinHex: return ListBinHexArchive(c, path);
    case kArchiveArj: return ListCounted(c, path, kArchiveArj, limits, CountArjEntries, ListArjEntries);
    case kArchiveMime: return ListMimeArchive(c, path, limits);
    case kArchiveLha: return ListCounted(c, path, kArchiveLha, limits, CountLhaEntries, ListLhaEntries);
    default: return false;
    }
}

}  // namespace

bool ListArchive(ListingContext& c, const fs::path& path, int32_t kindArg, const ExtractLimits& limits) {
    if (path.empty()) return false;
    ClearArchiveListing(c);
    int32_t kind = int32_t(int16_t(kindArg & 0xFFFF));
    if (kind == kArchiveDetect) {
        if (IsUuencodeExtension(path))
            kind = kArchiveUuencode;
        else if (IsMimeExtension(path))
            kind = kArchiveMime;
        else if (IsGzipExtension(path))
            kind = kArchiveGzip;
        else if (IsTarExtension(path))
            kind = kArchiveTar;
        else if (IsBinHexExtension(path))
            kind = kArchiveBinHex;
        else if (IsRarExtension(path))
            kind = kArchiveRar;
        else if (IsCabExtension(path))
            kind = kArchiveCab;
        else if (IsArjExtension(path))
            kind = kArchiveArj;
        else if (IsLzhExtension(path))
            kind = kArchiveLha;
        else if (IsZipArchive(path) || IsFileEmpty(path.string()))
            kind = kArchiveZip;
        else
            kind = -1;
    }
    bool ok = kind > 0 && RunLister(c, path, kind, limits);
    if (!ok) {
        ClearArchiveListing(c);
        c.ListingBlockHandle.reset();  // a failed listing leaves no block behind
    }
    return ok;
}

}  // namespace orv::archives
