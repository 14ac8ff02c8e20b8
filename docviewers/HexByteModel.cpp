/*
 * Serves the bytes of a regular file together with edits made on top of it, and saves or searches
 * the result. HexByteSource reads the open file through a cache of recently used blocks kept under
 * a mutex. HexPieceTable lays spans of that file, added bytes and runs of zeros end to end, so an
 * edit rearranges pieces and leaves the file alone. SaveHexPieces walks the pieces in order into a
 * new output file, which is committed after the last step succeeds. FindInPieces scans the edited
 * content through reads that bypass the cache, so a long search does not push out cached blocks.
 */
#include "docviewers/HexByteModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/AtomicOutputFile.h"

namespace orv::docviewers {

// ---------------------------------------------------------------------------------------------
// HexByteSource

std::shared_ptr<HexByteSource> HexByteSource::Open(const std::filesystem::path& path, HexOpenResult* why, int* err) {
    // Both out parameters may be null; on success they are set to Ok and 0 further down.
    auto fail = [&](HexOpenResult r, int e) -> std::shared_ptr<HexByteSource> {
        if (why) *why = r;
        if (err) *err = e;
        return nullptr;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked right after.
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return fail(errno == ENOENT || errno == ENOTDIR ? HexOpenResult::NotFound : HexOpenResult::Unreadable, errno);
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so the answer holds for the very
    // file that is read later.
    if (::fstat(fd.get(), &st) != 0) return fail(HexOpenResult::Unreadable, errno);
    if (!S_ISREG(st.st_mode)) return fail(HexOpenResult::NotRegular, EINVAL);
    // Non-blocking mode was wanted for the open alone; a failure to clear it does not stop the
    // open.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (why) *why = HexOpenResult::Ok;
    if (err) *err = 0;
    // The size is taken once here. Later reads measure against it, so a file that grows is still
    // seen at its old length and one that shrinks is noticed.
    return std::shared_ptr<HexByteSource>(new HexByteSource(std::move(fd), static_cast<uint64_t>(st.st_size)));
}

// Reads past the cache and outside the lock: pread carries its own offset, so parallel calls share
// no file position. The result may be short, at the file's end or on an error.
size_t HexByteSource::ReadDirect(uint64_t offset, uint8_t* out, size_t count) const {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_.get(), out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // A short read means shrinking only if the whole range lay inside the size seen at opening.
    // With a size of 100, asking for 20 bytes at 90 is expected to fall short; asking for 10 there
    // is not.
    if (done < count && offset + count <= size_) {
        std::lock_guard lock(mutex_);
        shrunk_ = true;
    }
    return done;
}

// The caller must hold mutex_, and may use the returned reference only until the next Fetch, which
// can evict that block.
const HexByteSource::Block& HexByteSource::Fetch(uint64_t index) {
    auto it = blocks_.find(index);
    if (it != blocks_.end()) {
        // Moves the list node to the front without copying it, so the iterator stored in the block
        // stays valid.
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        return it->second;
    }
    // Eviction comes before the insertion, so the block about to be returned cannot be the one
    // dropped.
    if (blocks_.size() >= kMaxBlocks) {
        blocks_.erase(lru_.back());
        lru_.pop_back();
    }
    const uint64_t start = index * kBlockSize;
    // The last block is cut to the file's size, and a block wholly past the end is empty, which
    // ends the loop in Read.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize, size_ > start ? size_ - start : 0));
    Block block;
    block.bytes.resize(want);
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd_.get(), block.bytes.data() + got, want - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    fetched_ += got;
    if (got < want) shrunk_ = true;
    // A block that came back short is cached at its real length, so Read stops where the bytes
    // stop.
    block.bytes.resize(got);
    lru_.push_front(index);
    block.lru = lru_.begin();
    return blocks_.emplace(index, std::move(block)).first->second;
}

size_t HexByteSource::Read(uint64_t offset, uint8_t* out, size_t count) {
    std::lock_guard lock(mutex_);
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const Block& b = Fetch(at / kBlockSize);
        const size_t in = static_cast<size_t>(at % kBlockSize);
        if (in >= b.bytes.size()) break;
        const size_t n = std::min(count - done, b.bytes.size() - in);
        std::memcpy(out + done, b.bytes.data() + in, n);
        done += n;
    }
    return done;
}

bool HexByteSource::Shrunk() const {
    std::lock_guard lock(mutex_);
    return shrunk_;
}

uint64_t HexByteSource::BytesFetched() const {
    std::lock_guard lock(mutex_);
    return fetched_;
}

// ---------------------------------------------------------------------------------------------
// HexPieceTable

HexPieceTable::HexPieceTable(std::shared_ptr<HexByteSource> source) : source_(std::move(source)) {
    // An empty file gets no piece at all: pieces never have length zero, which keeps starts_
    // strictly ascending for the search in IndexOf.
    if (source_ && source_->Size() > 0) {
        pieces_.push_back({Kind::Original, source_->Size(), 0, nullptr});
        starts_.push_back(0);
        length_ = source_->Size();
    }
}

// Compares the layout, not the bytes: overwriting a byte of the file with its own value still
// counts as a change.
bool HexPieceTable::Unchanged() const {
    const uint64_t size = source_ ? source_->Size() : 0;
    if (pieces_.empty()) return size == 0;
    return pieces_.size() == 1 && pieces_[0].kind == Kind::Original && pieces_[0].source == 0 &&
           pieces_[0].length == size;
}

// Recomputes starts_ and length_ from piece `from` on. The entries before it must already be
// right, since the first new start is taken from its predecessor.
void HexPieceTable::Reindex(size_t from) {
    starts_.resize(pieces_.size());
    uint64_t at = from == 0 ? 0 : starts_[from - 1] + pieces_[from - 1].length;
    for (size_t i = from; i < pieces_.size(); ++i) {
        starts_[i] = at;
        at += pieces_[i].length;
    }
    length_ = at;
}

// Finds the last piece that starts at or before the offset. With starts 0, 10 and 25, offset 12
// finds 25 at index 2 and gives 1. The table must not be empty, or the subtraction would wrap.
size_t HexPieceTable::IndexOf(uint64_t offset) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<size_t>(it - starts_.begin()) - 1;
}

// Makes a piece begin exactly at the offset and returns its index, or the piece count at or past
// the end. Splitting a 100-byte file piece at 40 leaves 40 bytes from source 0 and 60 from source
// 40, and returns 1. The total length stays the same, so no Reindex is needed.
size_t HexPieceTable::SplitAt(uint64_t offset) {
    if (offset >= length_) return pieces_.size();
    const size_t i = IndexOf(offset);
    const uint64_t in = offset - starts_[i];
    if (in == 0) return i;
    // The copy shares the buffer of an added piece, so while both halves exist Overwrite no longer
    // changes that buffer in place.
    Piece tail = pieces_[i];
    tail.length -= in;
    if (tail.kind != Kind::Zero) tail.source += in;
    pieces_[i].length = in;
    pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(tail));
    starts_.insert(starts_.begin() + static_cast<ptrdiff_t>(i) + 1, offset);
    return i + 1;
}

// Gathers a range across pieces, with `read` fetching the file's part. With pieces of 10, 5 and 20
// bytes, 10 bytes from offset 8 are taken as 2, 5 and 3.
template <class ReadFn>
size_t HexPieceTable::Collect(uint64_t offset, uint8_t* out, size_t count, bool* unreadable, ReadFn&& read) const {
    if (offset >= length_ || count == 0) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, length_ - offset));
    size_t done = 0;
    for (size_t i = IndexOf(offset); done < count && i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        const uint64_t in = offset + done - starts_[i];
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, p.length - in));
        switch (p.kind) {
        case Kind::Zero: std::memset(out + done, 0, n); break;
        case Kind::Added: std::memcpy(out + done, p.buf->data() + p.source + in, n); break;
        case Kind::Original: {
            const size_t got = read(p.source + in, out + done, n);
            if (got < n) {
                // Bytes the file could not give become zeros and still count as done, so what
                // follows keeps its offset. The flag is only ever set here, so the caller clears
                // it beforehand.
                std::memset(out + done + got, 0, n - got);
                if (unreadable) *unreadable = true;
            }
            break;
        }
        }
        done += n;
    }
    return done;
}

size_t HexPieceTable::GetBytes(uint64_t offset, uint8_t* out, size_t count, bool* unreadable) const {
    return Collect(offset, out, count, unreadable,
                   [this](uint64_t at, uint8_t* dst, size_t n) { return source_->Read(at, dst, n); });
}

size_t HexPieceTable::GetBytesDirect(uint64_t offset, uint8_t* out, size_t count) const {
    return Collect(offset, out, count, nullptr,
                   [this](uint64_t at, uint8_t* dst, size_t n) { return source_->ReadDirect(at, dst, n); });
}

uint8_t HexPieceTable::ByteAt(uint64_t offset) const {
    uint8_t b = 0;
    GetBytes(offset, &b, 1);
    return b;
}

void HexPieceTable::InsertPiece(uint64_t offset, Piece piece) {
    if (piece.length == 0) return;
    // An offset past the end appends.
    offset = std::min(offset, length_);
    const size_t i = SplitAt(offset);
    pieces_.insert(pieces_.begin() + static_cast<ptrdiff_t>(i), std::move(piece));
    Reindex(i);
}

void HexPieceTable::Insert(uint64_t offset, const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    // The caller's bytes are copied, so its buffer may go after the call.
    auto buf = std::make_shared<std::vector<uint8_t>>(bytes, bytes + count);
    InsertPiece(offset, {Kind::Added, count, 0, std::move(buf)});
}

void HexPieceTable::InsertZeros(uint64_t offset, uint64_t count) {
    InsertPiece(offset, {Kind::Zero, count, 0, nullptr});
}

void HexPieceTable::Delete(uint64_t from, uint64_t to) {
    to = std::min(to, length_);
    if (from >= to) return;
    const size_t a = SplitAt(from);
    // The second split lies behind the first, so it adds its piece after index a and a stays
    // valid.
    const size_t b = SplitAt(to);
    pieces_.erase(pieces_.begin() + static_cast<ptrdiff_t>(a), pieces_.begin() + static_cast<ptrdiff_t>(b));
    Reindex(a);
}

// Never lengthens the content: bytes that would run past the end are dropped.
void HexPieceTable::Overwrite(uint64_t offset, const uint8_t* bytes, size_t count) {
    if (offset >= length_) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, length_ - offset));
    if (count == 0) return;
    // Typing changes one byte at a time: a byte inside added bytes that no copy of the table
    // shares is changed where it lies, so typing does not add a piece per key.
    const size_t i = IndexOf(offset);
    Piece& p = pieces_[i];
    // The range must also fit in this one piece: in 8 bytes starting at 100, three bytes at 104
    // fit, while three at 106 would end at 109 and take the path below.
    if (p.kind == Kind::Added && p.buf.use_count() == 1 && offset + count <= starts_[i] + p.length) {
        // Insert created the vector as non-const, so writing through the cast is allowed. No
        // length changes, so starts_ stays right.
        auto* buf = const_cast<std::vector<uint8_t>*>(p.buf.get());
        std::memcpy(buf->data() + p.source + (offset - starts_[i]), bytes, count);
        return;
    }
    Delete(offset, offset + count);
    Insert(offset, bytes, count);
}

// Asks for the file's size now, not the one at opening, and treats a failed query as missing
// bytes. Only spans still in use count: if the file shrinks to 600 bytes, a piece ending at 500 is
// fine and one ending at 650 is not.
bool HexPieceTable::NeedsMissingBytes() const {
    if (!source_) return false;
    struct stat st {};
    if (::fstat(source_->Fd(), &st) != 0) return true;
    const uint64_t now = static_cast<uint64_t>(st.st_size);
    for (const Piece& p : pieces_)
        if (p.kind == Kind::Original && p.source + p.length > now) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

bool WriteAll(int fd, const uint8_t* p, size_t n, uint64_t at) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write of zero bytes sets no errno, yet the caller builds its message from it.
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        at += static_cast<uint64_t>(w);
    }
    return true;
}

// Copies [in, in + n) of src to out at `at`: inside the kernel where it can, else through a buffer.
// False with errno set; a source that ends early gives ENODATA.
bool CopyRange(int src, uint64_t in, int out, uint64_t at, uint64_t n, bool& kernelCopy) {
    while (n > 0 && kernelCopy) {
        loff_t inOff = static_cast<loff_t>(in), outOff = static_cast<loff_t>(at);
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, 1u << 30));
        ssize_t c = ::copy_file_range(src, &inOff, out, &outOff, chunk, 0);
        if (c < 0 && errno == EINTR) continue;
        if (c < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
            // The flag belongs to the whole save, so later pieces go straight to the buffer.
            // Offsets and count have moved with each copied chunk, so the loop below resumes where
            // the kernel stopped.
            kernelCopy = false;
            break;
        }
        if (c < 0) return false;
        if (c == 0) {
            errno = ENODATA;
            return false;
        }
        in += static_cast<uint64_t>(c);
        at += static_cast<uint64_t>(c);
        n -= static_cast<uint64_t>(c);
    }
    std::vector<uint8_t> buf;
    while (n > 0) {
        if (buf.empty()) buf.resize(1 << 20);
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
        ssize_t r = ::pread(src, buf.data(), chunk, static_cast<off_t>(in));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            errno = ENODATA;
            return false;
        }
        if (!WriteAll(out, buf.data(), static_cast<size_t>(r), at)) return false;
        in += static_cast<uint64_t>(r);
        at += static_cast<uint64_t>(r);
        n -= static_cast<uint64_t>(r);
    }
    return true;
}

// Copies a span of the file, skipping its holes (the output is extended over them later).
bool CopySpanKeepingHoles(int src, uint64_t in, int out, uint64_t at, uint64_t n, bool& kernelCopy) {
    const uint64_t end = in + n;
    uint64_t pos = in;
    while (pos < end) {
        // This moves the descriptor's file position, which is harmless here because the other
        // reads pass explicit offsets.
        off_t data = ::lseek(src, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole from here to the file's end
            // No hole support: copy everything.
            return CopyRange(src, pos, out, at + (pos - in), end - pos, kernelCopy);
        }
        if (static_cast<uint64_t>(data) >= end) break;
        off_t hole = ::lseek(src, data, SEEK_HOLE);
        uint64_t stop = hole < 0 ? end : std::min<uint64_t>(end, static_cast<uint64_t>(hole));
        // Data keeps its distance from the span's start: for a span from 1000 written at 500, data
        // found at 1100 goes to 600.
        if (!CopyRange(src, static_cast<uint64_t>(data), out, at + (static_cast<uint64_t>(data) - in),
                       stop - static_cast<uint64_t>(data), kernelCopy))
            return false;
        pos = stop;
    }
    return true;
}

}  // namespace

HexSaveResult SaveHexPieces(const HexPieceTable& table, const std::filesystem::path& target) {
    HexSaveResult result;
    if (table.NeedsMissingBytes()) {
        result.missingBytes = true;
        result.error = "the file has become shorter on disk; the bytes it no longer holds cannot be written";
        return result;
    }
    plat::AtomicOutputFile file;
    if (!file.Open(target)) {
        result.error = file.Error();
        return result;
    }
    const int out = file.Fd();
    const int src = table.Source() ? table.Source()->Fd() : -1;
    bool kernelCopy = true;
    uint64_t at = 0;
    auto fail = [&](const std::string& what) {
        // The message is built before Abort, whose own calls could change errno.
        result.error = what + ": " + std::strerror(errno);
        file.Abort();
        return result;
    };
    for (const auto& p : table.Pieces()) {
        switch (p.kind) {
        case HexPieceTable::Kind::Zero: break;  // left as a hole
        case HexPieceTable::Kind::Added:
            if (!WriteAll(out, p.buf->data() + p.source, static_cast<size_t>(p.length), at))
                return fail("cannot write " + target.string());
            break;
        case HexPieceTable::Kind::Original:
            if (!CopySpanKeepingHoles(src, p.source, out, at, p.length, kernelCopy)) {
                // The file can still shrink between the check at the top and this copy.
                if (errno == ENODATA) result.missingBytes = true;
                return fail("cannot write " + target.string());
            }
            break;
        }
        at += p.length;
    }
    // Skipped holes and zero pieces write nothing, so at the end of the content only this call
    // gives the output its full length.
    if (::ftruncate(out, static_cast<off_t>(at)) != 0) return fail("cannot write " + target.string());
    if (!file.Commit()) {
        result.error = file.Error();
        return result;
    }
    result.ok = true;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Finding

int64_t FindInPieces(const HexPieceTable& table, const std::vector<uint8_t>& pattern, uint64_t from,
                     const std::atomic<bool>* cancel) {
    const uint64_t len = table.Length();
    // The size test comes first so that the subtraction cannot wrap.
    if (pattern.empty() || pattern.size() > len || from > len - pattern.size()) return -1;
    constexpr size_t kChunk = 4 << 20;
    // One byte less than the pattern is carried over: enough for a match across two chunks, too
    // little to hold a whole match already searched.
    const size_t keep = pattern.size() - 1;
    std::vector<uint8_t> buf(kChunk + keep);
    uint64_t at = from;  // offset of buf[0]
    size_t have = 0;
    while (at + have < len) {
        // A cancelled search returns the same -1 as one without a match; the caller tells them
        // apart by its own flag.
        if (cancel && cancel->load(std::memory_order_relaxed)) return -1;
        const size_t got = table.GetBytesDirect(at + have, buf.data() + have, kChunk);
        if (got == 0) break;
        have += got;
        const void* hit = ::memmem(buf.data(), have, pattern.data(), pattern.size());
        if (hit) return static_cast<int64_t>(at + static_cast<size_t>(static_cast<const uint8_t*>(hit) - buf.data()));
        const size_t tail = std::min(keep, have);
        std::memmove(buf.data(), buf.data() + have - tail, tail);
        // The sum at + have stays the same, so the next read continues without a gap. With a
        // 4-byte pattern, the first 4194304 bytes leave 3 and at becomes 4194301; a hit at buffer
        // index 1 is then offset 4194302.
        at += have - tail;
        have = tail;
    }
    return -1;
}

}  // namespace orv::docviewers
