/*
 * Edits a fixed-capacity colour table in memory, tracks which cells are marked and which one is
 * current, and loads or saves the colours as raw bytes. The first count_ entries are the ones in
 * use. Marks and the current index refer to positions, so operations that insert, delete or
 * reselect entries clear or rebuild them. Deletion and web-safe snapping both end in SetEntries,
 * which packs the survivors at the front.
 */
#include "ui/core/PaletteTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/UniqueFd.h"
#include "ui/core/ColorGrids.h"

namespace orv::ui {

namespace {

bool WebSafe(const PalEntry& e) { return IsWebSafe(e.red, e.green, e.blue); }

// Rounds to the nearest multiple of 51: 25 gives 0, 26 gives 51, and 230 gives 255. The sum is
// computed as int, so 255 does not wrap.
uint8_t NearestStep(uint8_t v) { return uint8_t((v + 25) / 51 * 51); }

}  // namespace

PalEntry NearestWebSafe(const PalEntry& c) {
    return {NearestStep(c.red), NearestStep(c.green), NearestStep(c.blue), c.flags};
}

void PaletteTable::SetEntries(const std::vector<PalEntry>& entries) {
    // Clearing first leaves zeroed entries behind the new count; input beyond kMaxEntries is
    // dropped.
    entries_.fill(PalEntry{});
    count_ = int(std::min<size_t>(entries.size(), kMaxEntries));
    std::copy_n(entries.begin(), count_, entries_.begin());
}

void PaletteTable::SetEntryColor(int i, uint8_t r, uint8_t g, uint8_t b) {
    if (i < 0 || i >= count_) return;
    entries_[size_t(i)].red = r;
    entries_[size_t(i)].green = g;
    entries_[size_t(i)].blue = b;
}

int PaletteTable::MarkedCount() const { return int(std::count(marks_.begin(), marks_.end(), true)); }

int PaletteTable::CellAt(int x, int y, int pitch, int cellSize) {
    if (x < 0 || y < 0 || pitch <= 0) return -1;
    const int c = x / pitch, r = y / pitch;
    if (c >= kColumns || r >= kColumns) return -1;
    // The cell's rectangle reaches one pixel into the gap (neighbours share no gap pixels).
    if (x - c * pitch > cellSize || y - r * pitch > cellSize) return -1;
    return r * kColumns + c;
}

CellClick PaletteTable::Click(int index, bool shift, bool ctrl) {
    CellClick out;
    if (index < 0 || index >= kMaxEntries) return out;
    // Shift marks the span between the current and the clicked cell, in either direction, then the
    // clicked cell becomes the next anchor. Without a current cell it acts as a Ctrl or plain
    // click. Ctrl adds a mark and does not remove one.
    if (shift && current_ >= 0) {
        marks_.fill(false);
        const int lo = std::min(current_, index), hi = std::max(current_, index);
        for (int i = lo; i <= hi; ++i) marks_[size_t(i)] = true;
        current_ = index;
    } else if (ctrl) {
        current_ = index;
        marks_[size_t(index)] = true;
    } else {
        marks_.fill(false);
        marks_[size_t(index)] = true;
        current_ = index;
        out.armDoubleClick = true;
    }
    return out;
}

bool PaletteTable::Add(uint8_t r, uint8_t g, uint8_t b) {
    if (!CanAdd()) return false;
    marks_.fill(false);
    current_ = -1;
    const uint8_t flags = entries_[0].flags;
    // The ranges overlap, so the copy must run from the back. It writes to entries_[count_], which
    // is why CanAdd is asked first. The new front entry takes over the flags of the old one.
    std::copy_backward(entries_.begin(), entries_.begin() + count_, entries_.begin() + count_ + 1);
    entries_[0] = {r, g, b, flags};
    ++count_;
    return true;
}

void PaletteTable::DeleteMarked() {
    std::vector<PalEntry> kept;
    for (int i = 0; i < count_; ++i)
        if (!marks_[size_t(i)]) kept.push_back(entries_[size_t(i)]);
    marks_.fill(false);
    current_ = -1;
    SetEntries(kept);
}

// Each marked entry either becomes its nearest web-safe colour or, if another remaining entry
// already has that colour, is removed. With 250,0,0 and 252,0,0 both marked, the first turns into
// 255,0,0 and the second then goes.
void PaletteTable::SnapMarkedToWebSafe() {
    std::array<bool, kMaxEntries> remove{};
    for (int i = 0; i < count_; ++i) {
        if (!marks_[size_t(i)]) continue;
        PalEntry& e = entries_[size_t(i)];
        const PalEntry safe = NearestWebSafe(e);
        bool elsewhere = false;
        for (int j = 0; j < count_ && !elsewhere; ++j) {
            const PalEntry& o = entries_[size_t(j)];
            // Skipping entries already due for removal keeps one of each colour; two equal entries
            // would otherwise each give way to the other.
            elsewhere =
                j != i && !remove[size_t(j)] && o.red == safe.red && o.green == safe.green && o.blue == safe.blue;
        }
        if (elsewhere)
            remove[size_t(i)] = true;
        else
            e = {safe.red, safe.green, safe.blue, e.flags};
    }
    // The removal list replaces the user's marks so DeleteMarked can do the compaction, which also
    // clears the selection.
    marks_ = remove;
    DeleteMarked();
}

void PaletteTable::Select(PaletteSelect how) {
    marks_.fill(false);
    for (int i = 0; i < count_; ++i) {
        const bool safe = WebSafe(entries_[size_t(i)]);
        if (how == PaletteSelect::All || (how == PaletteSelect::WebSafe && safe) ||
            (how == PaletteSelect::NonWebSafe && !safe))
            marks_[size_t(i)] = true;
    }
    current_ = -1;
}

void PaletteTable::LoadWebSafe() {
    marks_.fill(false);
    current_ = -1;
    count_ = 216;
    // Writes just the colour bytes, with red in the low byte of c; flags stay as they were.
    for (int i = 0; i < 216; ++i) {
        const uint32_t c = WebSafeColor(i);
        PalEntry& e = entries_[size_t(i)];
        e.red = uint8_t(c);
        e.green = uint8_t(c >> 8);
        e.blue = uint8_t(c >> 16);
    }
}

int PaletteTable::Nearest(uint8_t r, uint8_t g, uint8_t b) const {
    int best = -1;
    long bestDistance = 0;
    for (int i = 0; i < count_; ++i) {
        const PalEntry& e = entries_[size_t(i)];
        const long dr = long(e.red) - r, dg = long(e.green) - g, db = long(e.blue) - b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison gives ties to the lowest index, and an empty table returns -1.
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

std::string PaletteTable::IndexText() const {
    char text[32];
    if (current_ >= 0)
        std::snprintf(text, sizeof text, "%u:%u", unsigned(current_), unsigned(count_));
    else
        std::snprintf(text, sizeof text, ":%u", unsigned(count_));
    return text;
}

PalReadResult PaletteTable::ReadPalFile(const std::filesystem::path& path) {
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Checked before any member changes, so a failed open leaves the table intact; a later read
    // error keeps the entries read so far.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return PalReadResult::OpenFailed;
    current_ = -1;
    count_ = 0;
    uint8_t triple[3];
    size_t have = 0;
    while (count_ < kMaxEntries) {
        // A read may return fewer bytes than asked, so have carries a partial triple over. One or
        // two bytes left at the end of the file are ignored.
        const ssize_t n = ::read(fd.get(), triple + have, 3 - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return PalReadResult::ReadError;
        }
        if (n == 0) break;
        have += size_t(n);
        if (have < 3) continue;
        PalEntry& e = entries_[size_t(count_)];
        e.red = triple[0];
        e.green = triple[1];
        e.blue = triple[2];
        ++count_;
        have = 0;
    }
    return PalReadResult::Ok;
}

// The file holds three bytes per entry with no header or flags, so 10 entries make 30 bytes.
bool PaletteTable::WritePalFile(const std::filesystem::path& path, std::string& error) const {
    std::string bytes;
    bytes.reserve(size_t(count_) * 3);
    for (int i = 0; i < count_; ++i) {
        const PalEntry& e = entries_[size_t(i)];
        bytes.push_back(char(e.red));
        bytes.push_back(char(e.green));
        bytes.push_back(char(e.blue));
    }
    plat::AtomicOutputFile out;
    if (!out.Open(path) || !out.Write(std::string_view(bytes)) || !out.Commit()) {
        error = out.Error();
        out.Abort();
        return false;
    }
    return true;
}

}  // namespace orv::ui
