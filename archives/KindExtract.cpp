/*
 * Sends one listed entry to the reader for its archive kind and gathers the outcome in one
 * KindEntryResult. The low 16 bits of the kind choose the case in both switches. Tar, RAR and CAB
 * readers stay in KindReaders for later calls, while the other kinds are given the archive path
 * anew each time.
 */
#include "archives/KindExtract.h"

#include "archives/RarLibrary.h"
#include "archives/formats/ArjReader.h"
#include "archives/formats/BinHexReader.h"
#include "archives/formats/CabReader.h"
#include "archives/formats/GzipReader.h"
#include "archives/formats/LhaReader.h"
#include "archives/formats/TarReader.h"
#include "archives/formats/UuencodeReader.h"
#include "archives/mail/MimeMessage.h"

namespace fs = std::filesystem;

namespace orv::archives {

KindReaders::KindReaders() = default;
KindReaders::~KindReaders() = default;

// Kinds not listed count as ZIP engine kinds. A kind added to ExtractKindEntry must be added here
// too, or ExtractDriver sends it to the ZIP engine.
bool IsZipEngineKind(int32_t kind) {
    switch (kind & 0xFFFF) {
    case kArchiveUuencode:
    case kArchiveBinHex:
    case kArchiveMime:
    case kArchiveArj:
    case kArchiveLha:
    case kArchiveGzip:
    case kArchiveTar:
    case kArchiveRar:
    case kArchiveCab: return false;
    default: return true;
    }
}

KindEntryResult ExtractKindEntry(KindReaders& readers, int32_t kind, const fs::path& archive, const ZIPINFO& entry,
                                 size_t position, bool keepFolders, const fs::path& dest, ExtractBudget& budget,
                                 const ExtractLimits& limits) {
    KindEntryResult r;
    // The position in the listing, which is not the entry's stored index; mail parts are picked by
    // that index instead.
    const int n = int(position);
    switch (kind & 0xFFFF) {
    case kArchiveUuencode:
        r.failText = 65214;
        r.ok = ExtractUuencodeSection(archive, dest, n, budget, &r.written, &r.error);
        break;
    case kArchiveBinHex:
        r.failText = 65305;
        r.ok = ExtractBinHexFile(archive, dest, budget, &r.written, &r.error);
        break;
    case kArchiveMime:
        r.failText = 65298;
        r.ok = mail::ExtractMimePart(archive, int(entry.index), dest, budget, &r.written, &r.error);
        break;
    case kArchiveArj:
        r.failText = 65313;
        r.ok = ExtractArjEntry(archive, n, keepFolders, dest, budget, &r.written, &r.error);
        break;
    case kArchiveLha:
        r.failText = 65314;
        r.ok = ExtractLhaEntry(archive, entry.name, n, keepFolders, dest, budget, &r.written, &r.error);
        break;
    case kArchiveGzip: {
        r.failText = 65302;
        GzipReader gz(limits);
        std::string name = entry.name;
        r.ok = gz.ExtractGzipFile(archive, name, dest, &r.written, &budget);
        // This reader keeps its error text in itself, so it is copied out before gz ends with the
        // case.
        if (!r.ok) r.error = gz.LastError();
        break;
    }
    case kArchiveTar:
        r.failText = 65303;
        // Opened at the first entry and reused afterwards, when the archive argument is no longer
        // looked at. One KindReaders must therefore serve a single archive; the RAR and CAB cases
        // follow the same rule.
        if (!readers.tar) readers.tar = std::make_unique<TarArchive>(archive);
        r.ok = readers.tar->Extract(entry.name, n, keepFolders, dest, budget, &r.written, &r.error);
        break;
    case kArchiveRar:
        r.failText = 65315;
        if (!readers.rar) readers.rar = std::make_unique<RarExtractor>(archive);
        r.ok = readers.rar->Extract(entry.name, n, keepFolders, dest, budget, &r.written, &r.error);
        break;
    case kArchiveCab:
        r.failText = 65312;
        if (!readers.cab) readers.cab = std::make_unique<CabExtractor>(archive);
        r.ok = readers.cab->Extract(n, keepFolders, dest, budget, &r.written, &r.error);
        break;
    // Reached by kinds for which IsZipEngineKind is true; ExtractDriver tests that first and does
    // not send them here.
    default:
        r.failText = 65315;
        r.error = "no reader for this kind of archive";
        break;
    }
    return r;
}

}  // namespace orv::archives
