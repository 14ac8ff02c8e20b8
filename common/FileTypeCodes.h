// File-type codes: the 16-bit code every listed, previewed or opened file gets from the
// opening-filter patterns, and the small probes that tell binary from text, executables,
// archive and mail-decoder kinds.
//
// The pattern table is built by the opening-filters database (imaging/formats), which sits
// above this library; it publishes each rebuilt table here as an immutable snapshot. Readers on
// any thread take the current snapshot and keep it alive for the length of their match, so a
// rebuild on the UI thread never pulls a table from under a worker.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct AppSharedState;

// One row of the merged pattern table: a single pattern, already upper case ("*.JPG"), and the
// code of the record it came from.
struct FilterPatternEntry {
    std::string pattern;
    uint16_t code = 0;
};

// The merged pattern table, in match order: the first entry that matches gives the code.
struct OpeningPatternTable {
    std::vector<FilterPatternEntry> entries;
};

using OpeningPatternSnapshot = std::shared_ptr<const OpeningPatternTable>;

// Holds the current table snapshot: Store replaces it as a whole, Load hands out a reference
// that keeps the table alive. The lock covers only the pointer copy. (g++ 12's
// std::atomic<std::shared_ptr> unlocks its load with relaxed order, which ThreadSanitizer rightly
// reports as a race with a concurrent store; a mutex is the portable form.)
class OpeningPatternSlot {
public:
    OpeningPatternSnapshot Load() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return table_;
    }
    void Store(OpeningPatternSnapshot table) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            table_.swap(table);
        }
        // The old table, when this was its last reference, is freed outside the lock.
    }

private:
    mutable std::mutex mutex_;
    OpeningPatternSnapshot table_;
};

// Publishes a new table for FileTypeOf and MatchOpeningFilters (nullptr: no table, every code
// is 0). Atomic: readers see the old table or the new one, whole.
void PublishOpeningPatternTable(OpeningPatternSnapshot table);
// The table published last (nullptr before the first one).
OpeningPatternSnapshot CurrentOpeningPatternTable();

// Matches one upper-case pattern ("*" and "?" wildcards) against an upper-case subject (an
// extension with its dot, ".JPG"). The rules are those stored filter lists were written for:
// a literal mismatch restarts the pattern one subject character later without stepping back
// ("TAR" matches ".TAR", "AA" does not match ".AAA"); "*" skips to the next occurrence of the
// character after it; a "*" at the end matches the rest of the subject ("*.*" matches any
// extension).
bool MatchFilterPattern(std::string_view pattern, std::string_view subject);

// The match subject of a path: its file name from the last "." on, dot included, in ASCII upper
// case. Empty when the name has no dot, or only the one that begins a hidden name (".bashrc").
// Only the name counts: a dot in a folder name is no extension.
std::string FileTypeSubject(const std::filesystem::path& path);

// The code the table gives a path: the first matching entry's code, else 0. Pure and reentrant.
uint16_t FileTypeOf(const std::filesystem::path& path, const OpeningPatternTable& table);
// The same against the published table (0 when none has been published). Safe on any thread.
uint16_t FileTypeOf(const std::filesystem::path& path);

// The UI thread's form: stores the code of the path in the shared record's `currentTypeCode`
// and returns 1. Workers use FileTypeOf, which leaves the record alone.
int MatchOpeningFilters(const std::filesystem::path& path, AppSharedState& state);
// Calls MatchOpeningFilters; returns 1.
int UpdateCurrentFileType(const std::filesystem::path& path, AppSharedState& state);

// The open-as submenus: six blocks of 80 command ids, item j of group i being
// kFirstOpenAsCommand + 80 * i + j, in the group order General, Document, Drawing, Image,
// Multimedia, Language.
constexpr uint32_t kFirstOpenAsCommand = 45904;
constexpr uint32_t kOpenAsCommandsPerGroup = 80;
// The code of an open-as command id (its low 16 bits count); 0 outside the six blocks.
uint16_t CommandIdToFileType(uint32_t commandId);

// 1 when the first 512 bytes look binary (a NUL or a byte of 128 and above at a point where such
// bytes are at least as many as the others), 0 for text. An empty, missing or unreadable file,
// or anything that is not a regular file (folder, FIFO, device), counts as binary; such files
// are never opened, so a FIFO cannot block the caller.
int IsBinaryFile(const std::filesystem::path& path);

// Extension tests: the extension (GetFileExtension), compared ignoring ASCII case.
int IsExeFile(const std::filesystem::path& path);          // "exe"
int IsMimeExtension(const std::filesystem::path& path);    // "mme", "mim", "eml", "b64"
int IsBinHexExtension(const std::filesystem::path& path);  // "hqx", "bhx"
int IsGzipExtension(const std::filesystem::path& path);    // "z", "gz", "tgz", "taz"
int IsTarExtension(const std::filesystem::path& path);     // "tar"

// Upper-cases `name` in place and returns 1 when it names something that runs: it contains
// ".EXE", ".PIF", ".BAT" or ".COM" anywhere (a plain substring test: "MY.COMPANY.TXT" counts),
// or, taken as a path before upper-casing, it is a regular file with an execute bit or a
// ".desktop" entry of Type=Application.
int IsExecutableName(std::string& name);

// 1 when the file is a ZIP archive, else 0. The test belongs to the ZIP engine (archives/),
// which registers it at start-up; until then no file is a ZIP archive.
int IsZipArchive(const std::filesystem::path& path);
using ZipArchiveTest = int (*)(const std::filesystem::path& path);
void RegisterZipArchiveTest(ZipArchiveTest test);

// 1 when the file is a regular file carrying the Photo CD image-pack signature ("PCD_IPI" at
// byte 2048, the start of the second 2048-byte sector), else 0.
int IsPhotoCdFile(const std::filesystem::path& path);

// SetCurrentArchiveEntry, which finishes an archive listing, lives with the listing in archives/.

}  // namespace orv
