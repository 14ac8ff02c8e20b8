#include "imaging/formats/OpeningFilters.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "platform/fs/AtomicWrite.h"
#include "platform/profile/Profile.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

constexpr const char* kCurrentFilterFile = "filter115.pbn";
constexpr const char* kOldFilterFile = "filter.pbn";
constexpr const char* kProgramFilterFile = "ov9.fbn";
// The learned patterns the user's list has had, one a line.
constexpr const char* kLearnedRecordFile = "filter115.learned";
constexpr size_t kMaxLearnedRecordBytes = 64 * 1024;

// Texts of the two entries that older lists gain when they are loaded.
constexpr unsigned kCameraRawText = 210;
constexpr uint16_t kCameraRawCode = 219;
constexpr unsigned kOffice2007Text = 219;
constexpr uint16_t kOffice2007Code = 6;  // ZIP containers: the archive viewer

// The largest file that can hold six full groups; anything longer is not a filter list.
constexpr size_t kMaxFilterFileBytes = 2 + kFilterGroupCount * (2 + kMaxFilterRecords * kFilterRecordBytes);

OpeningFilterRecord Normalized(OpeningFilterRecord r) {
    r.name = CutFilterText(std::move(r.name), kFilterNameBytes - 1);
    r.patterns = CutFilterText(std::move(r.patterns), kFilterPatternBytes - 1);
    return r;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasMatchAll(std::string_view pattern) { return pattern.find("*.*") != std::string_view::npos; }

std::string SortKey(std::string_view pattern) {
    std::string key(pattern);
    if (size_t q = key.find('?'); q != std::string::npos) {
        key[q] = 'y';
    } else if (size_t d = key.find(".*"); d != std::string::npos) {
        key[d + 1] = 'z';
    }
    return key;
}

// Primary weights of the word sort on ASCII: control characters, then symbols in the
// platform's order, then digits, then letters without regard to case. 0 marks the characters
// the word sort ignores ("-" and "'").
int PrimaryWeight(unsigned char c) {
    static constexpr std::string_view kSymbols = " !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";
    if (c == '-' || c == '\'') return 0;
    if (c < 0x20 || c == 0x7F) return 1 + c;
    if (size_t i = kSymbols.find(static_cast<char>(c)); i != std::string_view::npos) return 200 + static_cast<int>(i);
    if (c >= '0' && c <= '9') return 300 + (c - '0');
    if (c >= 'a' && c <= 'z') return 400 + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 400 + (c - 'A');
    return 500 + c;  // bytes of other scripts after ASCII letters
}

// Calls f with every non-empty ";"-separated piece of a pattern list.
template <class F>
void ForEachPattern(std::string_view list, F&& f) {
    while (!list.empty()) {
        const size_t semi = list.find(';');
        const std::string_view piece = list.substr(0, semi);
        list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
        if (!piece.empty()) f(piece);
    }
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// Patterns that built-in entries gained after lists were first saved. A saved list that lacks
// one gains it at start-up, so that a type the program has learned to show opens with it for
// everybody; the list's own entries stay as they are.
struct LearnedPatterns {
    int group;
    unsigned position;  // of the built-in entry in its group
    const char* patterns;
};
constexpr LearnedPatterns kLearnedPatterns[] = {
    {kMultimediaGroup, 3, "*.mp4;*.m4v;*.webm;*.ogg;*.ogv"},  // "MPEG and MP3": the media player
};

}  // namespace

std::string CutFilterText(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

std::string SplitFilterString(std::string& text) {
    size_t last = text.rfind('|');
    if (last == std::string::npos || last == 0) return text;
    size_t before = text.rfind('|', last - 1);
    if (before == std::string::npos) return text;
    std::string patterns = text.substr(before + 1, last - before - 1);
    text.resize(before);
    return patterns;
}

std::array<std::string, kFilterGroupCount> LoadFilterGroupNames(const plat::Profile& profile) {
    std::array<std::string, kFilterGroupCount> names;
    for (int g = 0; g < kFilterGroupCount; ++g) {
        const std::string key = "button name " + std::to_string(g);
        const std::string fallback = LoadResourceText(GetFilterGroupInfo(g).nameString);
        names[static_cast<size_t>(g)] =
            CutFilterText(profile.GetString("Default", key, fallback), kFilterGroupNameBytes - 1);
    }
    return names;
}

OpeningFilterRecord RecordFromFilterText(unsigned stringId, uint16_t code) {
    OpeningFilterRecord r;
    r.name = LoadResourceText(stringId);
    r.patterns = SplitFilterString(r.name);
    r.code = code;
    return Normalized(std::move(r));
}

std::vector<uint8_t> SerializeOpeningFilters(const OpeningFilterGroups& groups) {
    size_t records = 0;
    for (const auto& g : groups) records += g.size();
    ByteWriter w(2 + kFilterGroupCount * 2 + records * kFilterRecordBytes);
    w.U16LE(kFilterFileHeaderWord);
    for (const auto& g : groups) {
        w.U16LE(static_cast<uint16_t>(g.size()));
        for (const OpeningFilterRecord& r : g) {
            // FixedString pads with NULs; the fields hold at most size - 1 bytes, so the
            // terminator is always there.
            w.FixedString(std::string_view(r.name).substr(0, kFilterNameBytes - 1), kFilterNameBytes);
            w.FixedString(std::string_view(r.patterns).substr(0, kFilterPatternBytes - 1), kFilterPatternBytes);
            w.U16LE(r.code);
        }
    }
    return w.Take();
}

bool ParseOpeningFilters(std::span<const uint8_t> bytes, OpeningFilterGroups& groups) {
    ByteReader r(bytes);
    r.Skip(2);  // header word: never looked at
    OpeningFilterGroups parsed;
    for (auto& group : parsed) {
        const uint16_t count = r.U16LE();
        if (!r.Ok() || count > kMaxFilterRecords || !r.Has(size_t(count) * kFilterRecordBytes)) return false;
        group.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            OpeningFilterRecord rec;
            rec.name = r.FixedString(kFilterNameBytes);
            rec.patterns = r.FixedString(kFilterPatternBytes);
            rec.code = r.U16LE();
            // A field without its terminator ends where the terminator had to be.
            if (rec.name.size() > kFilterNameBytes - 1) rec.name.resize(kFilterNameBytes - 1);
            if (rec.patterns.size() > kFilterPatternBytes - 1) rec.patterns.resize(kFilterPatternBytes - 1);
            group.push_back(std::move(rec));
        }
    }
    if (!r.Ok() || CountFilterPatterns(parsed) > kMaxFilterPatterns) return false;
    groups = std::move(parsed);
    return true;
}

int CompareFilterKeys(std::string_view a, std::string_view b) {
    // 1. Word-sort weights, ignoring "-" and "'".
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        while (i < a.size() && PrimaryWeight(static_cast<unsigned char>(a[i])) == 0) ++i;
        while (j < b.size() && PrimaryWeight(static_cast<unsigned char>(b[j])) == 0) ++j;
        if (i == a.size() || j == b.size()) break;
        int wa = PrimaryWeight(static_cast<unsigned char>(a[i]));
        int wb = PrimaryWeight(static_cast<unsigned char>(b[j]));
        if (wa != wb) return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i != a.size()) return 1;
    if (j != b.size()) return -1;
    // 2. Same letters: the first case difference decides, lower case first.
    i = j = 0;
    for (;;) {
        while (i < a.size() && PrimaryWeight(static_cast<unsigned char>(a[i])) == 0) ++i;
        while (j < b.size() && PrimaryWeight(static_cast<unsigned char>(b[j])) == 0) ++j;
        if (i == a.size() || j == b.size()) break;
        if (a[i] != b[j]) return (a[i] >= 'a' && a[i] <= 'z') ? -1 : 1;
        ++i;
        ++j;
    }
    // 3. Differences only in the ignored characters: plain byte order.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SortFilterPatterns(std::vector<FilterPatternEntry>& entries) {
    // The order is that of a selection sort with swaps: at each position the earliest entry of
    // the lowest key among the rest comes forward, and the entry it displaces takes its place.
    // Lists saved over the years rely on it (the order of the "*.*" entries, which the swaps
    // reshuffle, decides the code of a name nothing else matches), so it is kept exactly; but
    // each step moves only two entries, so a set ordered by (key rank, position) finds every
    // step's choice in O(log n) instead of a scan over the rest.
    const size_t n = entries.size();
    if (n < 2) return;
    std::vector<std::string> keys;
    keys.reserve(n);
    for (const auto& e : entries) keys.push_back(SortKey(e.pattern));

    // Rank the keys once: equal keys share a rank.
    std::vector<size_t> byKey(n);
    for (size_t i = 0; i < n; ++i) byKey[i] = i;
    std::sort(byKey.begin(), byKey.end(), [&](size_t x, size_t y) { return CompareFilterKeys(keys[x], keys[y]) < 0; });
    std::vector<size_t> rank(n);
    for (size_t k = 0; k < n; ++k)
        rank[byKey[k]] = (k > 0 && CompareFilterKeys(keys[byKey[k - 1]], keys[byKey[k]]) == 0) ? rank[byKey[k - 1]] : k;

    // at[position] is the original index of the entry there; "*.*" entries never enter the set.
    std::vector<size_t> at(n);
    std::set<std::pair<size_t, size_t>> candidates;  // (rank, position)
    for (size_t i = 0; i < n; ++i) {
        at[i] = i;
        if (!HasMatchAll(entries[i].pattern)) candidates.emplace(rank[i], i);
    }
    for (size_t i = 0; i + 1 < n && !candidates.empty(); ++i) {
        const size_t minPos = candidates.begin()->second;
        candidates.erase(candidates.begin());
        if (minPos == i) continue;
        const size_t chosen = at[minPos];
        const size_t displaced = at[i];
        if (candidates.erase({rank[displaced], i}) != 0) candidates.emplace(rank[displaced], minPos);
        at[i] = chosen;
        at[minPos] = displaced;
    }
    std::vector<FilterPatternEntry> sorted;
    sorted.reserve(n);
    for (size_t pos = 0; pos < n; ++pos) sorted.push_back(std::move(entries[at[pos]]));
    entries = std::move(sorted);
}

size_t CountFilterPatterns(const OpeningFilterRecord& record) {
    if (record.code == 0) return 0;
    size_t count = 0;
    ForEachPattern(record.patterns, [&](std::string_view) { ++count; });
    return count;
}

size_t CountFilterPatterns(const OpeningFilterGroups& groups) {
    size_t count = 0;
    for (const auto& group : groups)
        for (const OpeningFilterRecord& r : group) count += CountFilterPatterns(r);
    return count;
}

OpeningPatternTable BuildOpeningPatternTable(const OpeningFilterGroups& groups) {
    OpeningPatternTable table;
    for (const auto& group : groups) {
        for (const OpeningFilterRecord& r : group) {
            if (r.code == 0) continue;
            ForEachPattern(r.patterns, [&](std::string_view piece) {
                FilterPatternEntry e;
                e.pattern.assign(piece);
                for (char& c : e.pattern) c = AsciiUpper(c);
                e.code = r.code;
                table.entries.push_back(std::move(e));
            });
        }
    }
    SortFilterPatterns(table.entries);
    return table;
}

OpeningFilterDatabase::Folders OpeningFilterDatabase::DefaultFolders() {
    return {GetUserDataFolder(), GetModuleFolder()};
}

OpeningFilterDatabase::OpeningFilterDatabase(Folders folders, bool publishForMatching)
    : folders_(std::move(folders)), publish_(publishForMatching) {
    merged_.Store(std::make_shared<const OpeningPatternTable>());
}

fs::path OpeningFilterDatabase::GetFilterFilePath() const { return folders_.userData / kCurrentFilterFile; }
fs::path OpeningFilterDatabase::GetOldFilterFilePath() const { return folders_.userData / kOldFilterFile; }
fs::path OpeningFilterDatabase::GetLearnedRecordPath() const { return folders_.userData / kLearnedRecordFile; }

std::set<std::string> OpeningFilterDatabase::ReadLearnedRecord() const {
    std::set<std::string> had;
    std::string text;
    if (!plat::ReadWholeFile(GetLearnedRecordPath(), text, kMaxLearnedRecordBytes)) return had;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) had.insert(UpperAscii(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    return had;
}

bool OpeningFilterDatabase::WriteLearnedRecord() const {
    std::string text;
    for (const std::string& p : learnedHad_) text += p + "\n";
    return plat::WriteFileAtomically(GetLearnedRecordPath(), text);
}

fs::path OpeningFilterDatabase::GetProgramFilterCopyPath() const {
    return folders_.program.empty() ? fs::path() : folders_.program / kProgramFilterFile;
}

bool OpeningFilterDatabase::LoadFrom(const fs::path& file) {
    if (file.empty()) return false;
    std::string bytes;
    // ReadWholeFile opens regular files only, so a FIFO in the folder cannot block the start.
    if (!plat::ReadWholeFile(file, bytes, kMaxFilterFileBytes)) return false;
    return ParseOpeningFilters(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), groups_);
}

void OpeningFilterDatabase::LoadOpeningFilters() {
    if (LoadFrom(GetFilterFilePath())) {
        source_ = Source::CurrentFile;
    } else if (LoadFrom(GetOldFilterFilePath())) {
        source_ = Source::OldFile;
    } else if (LoadFrom(GetProgramFilterCopyPath())) {
        source_ = Source::ProgramCopy;
    } else {
        source_ = Source::Defaults;
        groups_ = BuiltInOpeningFilters();
    }

    // Older lists gain the entries added since, once: the upgraded list is saved as
    // "filter115.pbn", which is read first from then on. A full group takes no new entry.
    bool upgraded = false;
    if (source_ == Source::ProgramCopy)
        upgraded |= AddRecord(kImageGroup, RecordFromFilterText(kCameraRawText, kCameraRawCode));
    if (source_ == Source::ProgramCopy || source_ == Source::OldFile)
        upgraded |= AddRecord(kDocumentGroup, RecordFromFilterText(kOffice2007Text, kOffice2007Code));
    // The record of learned patterns belongs to the user's list: another list starts a new one.
    learnedHad_ = source_ == Source::CurrentFile ? ReadLearnedRecord() : std::set<std::string>{};
    const std::set<std::string> recorded = learnedHad_;
    upgraded |= AddLearnedPatterns();
    if (upgraded)
        SaveOpeningFilters();
    else if (source_ == Source::CurrentFile && learnedHad_ != recorded)
        WriteLearnedRecord();

    BuildMergedFilterTable();
}

bool OpeningFilterDatabase::AddLearnedPatterns() {
    // A pattern anywhere in the list counts as there, in an entry of code 0 too: that is how a
    // user keeps a type away from its viewer.
    std::set<std::string> present;
    for (const OpeningFilterGroup& group : groups_)
        for (const OpeningFilterRecord& r : group)
            ForEachPattern(r.patterns, [&](std::string_view p) { present.insert(UpperAscii(p)); });
    std::optional<OpeningFilterGroups> builtIn;
    bool changed = false;
    for (const LearnedPatterns& learned : kLearnedPatterns) {
        std::string missing;
        std::vector<std::string> adding;
        size_t count = 0;
        ForEachPattern(learned.patterns, [&](std::string_view p) {
            std::string key = UpperAscii(p);
            // Had once: a pattern the list lacks now was removed by the user.
            if (learnedHad_.count(key)) return;
            if (!present.insert(key).second) {
                learnedHad_.insert(std::move(key));
                return;
            }
            missing += missing.empty() ? "" : ";";
            missing += p;
            adding.push_back(std::move(key));
            ++count;
        });
        if (missing.empty()) continue;
        if (!builtIn) builtIn = BuiltInOpeningFilters();
        const OpeningFilterRecord& model = builtIn->at(size_t(learned.group)).at(learned.position);
        OpeningFilterGroup& group = groups_.at(size_t(learned.group));
        // The list's entry of the same name and code takes them; when there is none (the user
        // renamed or removed it) or its pattern field is full, an entry of their own.
        auto host = std::find_if(group.begin(), group.end(), [&](const OpeningFilterRecord& r) {
            return r.code == model.code && r.name == model.name;
        });
        if (CountFilterPatterns(groups_) + count > kMaxFilterPatterns) continue;
        if (host != group.end()) {
            const std::string separator = host->patterns.empty() || host->patterns.back() == ';' ? "" : ";";
            if (host->patterns.size() + separator.size() + missing.size() < kFilterPatternBytes) {
                host->patterns += separator + missing;
                learnedHad_.insert(adding.begin(), adding.end());
                changed = true;
                continue;
            }
        }
        if (AddRecord(learned.group, {model.name, missing, model.code})) {
            learnedHad_.insert(adding.begin(), adding.end());
            changed = true;
        }
    }
    return changed;
}

int OpeningFilterDatabase::SaveOpeningFilters() {
    std::error_code ec;
    fs::create_directories(folders_.userData, ec);
    const std::vector<uint8_t> bytes = SerializeOpeningFilters(groups_);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!plat::WriteFileAtomically(GetFilterFilePath(), view)) return -1;
    // Beside it, the learned patterns it has had.
    WriteLearnedRecord();
    return 0;
}

void OpeningFilterDatabase::BuildMergedFilterTable() {
    // An empty database gives an empty table: patterns of removed records must not live on.
    auto table = std::make_shared<const OpeningPatternTable>(BuildOpeningPatternTable(groups_));
    merged_.Store(table);
    if (publish_) PublishOpeningPatternTable(std::move(table));
}

bool OpeningFilterDatabase::AddRecord(int group, OpeningFilterRecord record) {
    auto& g = groups_.at(static_cast<size_t>(group));
    if (g.size() >= kMaxFilterRecords) return false;
    record = Normalized(std::move(record));
    if (CountFilterPatterns(groups_) + CountFilterPatterns(record) > kMaxFilterPatterns) return false;
    g.push_back(std::move(record));
    return true;
}

bool OpeningFilterDatabase::ReplaceGroup(int group, OpeningFilterGroup records) {
    if (records.size() > kMaxFilterRecords) return false;
    size_t patterns = 0;
    for (auto& r : records) {
        r = Normalized(std::move(r));
        patterns += CountFilterPatterns(r);
    }
    for (int g = 0; g < kFilterGroupCount; ++g)
        if (g != group)
            for (const OpeningFilterRecord& r : groups_.at(size_t(g))) patterns += CountFilterPatterns(r);
    if (patterns > kMaxFilterPatterns) return false;
    groups_.at(static_cast<size_t>(group)) = std::move(records);
    return true;
}

}  // namespace orv
