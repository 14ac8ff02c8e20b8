/*
 * Collects the numbered fragments of one split message in a locked folder and joins them into one
 * file. A caller opens a set, sends each fragment through BeginFragment, Write and CommitFragment,
 * and calls Join once IsComplete agrees on the total. Fragments, the total and the joined message
 * are each written under a ".tmp" name and then renamed, so a reader meets whole files only. File
 * access inside a set goes through the folder's descriptor, which also carries the lock.
 * SweepPartialStore works on the root above the sets and drops the old ones.
 */
#include "archives/mail/PartialStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>

#include "archives/mail/PartFiles.h"

namespace fs = std::filesystem;

namespace orv::archives::mail {

namespace {

// Fragments are named by their decimal number, so these names cannot clash with one.
constexpr const char* kTotalName = "CT";
constexpr const char* kJoinedName = "FULL";
constexpr const char* kJoinTemp = "FULL.tmp";
constexpr uint64_t kBlock = 4096;

// A link or a folder under the name counts as missing, because the link itself is looked at and
// only a regular file passes.
bool ExistsAt(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Opens a file of the set for reading; links are not followed.
plat::UniqueFd OpenRead(int dir, const std::string& name) {
    return plat::UniqueFd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
}

// A leftover of an earlier broken run is unlinked first, since O_EXCL refuses a name that exists.
// The descriptor therefore belongs to a new, empty file, not to something already in the folder.
plat::UniqueFd CreateFresh(int dir, const std::string& name) {
    ::unlinkat(dir, name.c_str(), 0);
    return plat::UniqueFd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped, and a call
// broken by a signal is tried again.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

std::string FragmentName(int number) { return std::to_string(number); }

}  // namespace

std::optional<int> ParseDecimalParam(std::string_view text) {
    // Ten digits are enough for INT_MAX (2147483647) and cannot overflow the long long sum, so the
    // range check can wait until after the loop: "2147483648" is refused there. "0" is accepted,
    // and a sign or a space is not.
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > INT_MAX) return std::nullopt;
    return int(v);
}

std::optional<PartialSet> PartialSet::Open(DecoderState& state, std::string_view messageId) {
    auto folder = GetPartialFolder(state, messageId);
    if (!folder) return std::nullopt;
    plat::UniqueFd dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    // Waits while another walk holds the set. The lock belongs to this open descriptor, so dir
    // must move into the set and stay open for as long as the set is used.
    if (!dir || ::flock(dir.get(), LOCK_EX) != 0) {
        ReportFileError(state, *folder, errno);
        return std::nullopt;
    }
    return PartialSet(state, *folder, std::move(dir));
}

bool PartialSet::Fail(const std::string& name, int err) {
    ReportFileError(*state_, folder_ / name, err);
    return false;
}

bool PartialSet::IsJoined() const { return ExistsAt(dir_.get(), kJoinedName); }

// Reads the first line of the total file, "12\n" giving 12; a file that is absent, empty or not a
// number gives 0.
int PartialSet::KnownTotal() const {
    plat::UniqueFd fd = OpenRead(dir_.get(), kTotalName);
    if (!fd) return 0;
    char buf[32] = {};
    ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
    if (n <= 0) return 0;
    std::string_view text(buf, size_t(n));
    text = text.substr(0, text.find('\n'));
    auto v = ParseDecimalParam(text);
    return v ? *v : 0;
}

bool PartialSet::WriteTotal(int total) {
    const std::string temp = std::string(kTotalName) + ".tmp";
    plat::UniqueFd fd = CreateFresh(dir_.get(), temp);
    if (!fd) return Fail(kTotalName, errno);
    std::string text = std::to_string(total) + "\n";
    if (!WriteAll(fd.get(), text.data(), text.size()) || fd.close() != 0 ||
        ::renameat(dir_.get(), temp.c_str(), dir_.get(), kTotalName) != 0) {
        // errno is saved before the cleanup, because unlinkat may change it.
        int err = errno;
        ::unlinkat(dir_.get(), temp.c_str(), 0);
        return Fail(kTotalName, err);
    }
    return true;
}

bool PartialSet::HasFragment(int number) const { return ExistsAt(dir_.get(), FragmentName(number)); }

bool PartialSet::BeginFragment(int number, uint64_t allowance) {
    // A fragment still in progress is dropped with its temporary, as the set has room for one at a
    // time. Numbers must start at 1: AbortFragment takes 0 to mean that none is open.
    AbortFragment();
    fragment_ = CreateFresh(dir_.get(), FragmentName(number) + ".tmp");
    if (!fragment_) return Fail(FragmentName(number), errno);
    fragmentNumber_ = number;
    fragmentBytes_ = 0;
    allowance_ = allowance;
    return true;
}

bool PartialSet::Write(std::string_view bytes) {
    if (!fragment_) return false;
    // Counted before anything is written, so the file never grows past the allowance. With an
    // allowance of 10, writes of 6 and 4 bytes pass and one more byte drops the whole fragment;
    // Write and CommitFragment then fail until the next BeginFragment.
    fragmentBytes_ += bytes.size();
    if (fragmentBytes_ > allowance_) {
        AbortFragment();
        return Fail(FragmentName(fragmentNumber_), ENOSPC);
    }
    if (!WriteAll(fragment_.get(), bytes.data(), bytes.size())) {
        int err = errno;
        AbortFragment();
        return Fail(FragmentName(fragmentNumber_), err);
    }
    return true;
}

std::optional<uint64_t> PartialSet::CommitFragment() {
    if (!fragment_) return std::nullopt;
    const std::string name = FragmentName(fragmentNumber_);
    const std::string temp = name + ".tmp";
    // close comes before the rename because it can still report a failed write. The rename
    // replaces a fragment already kept under this number.
    if (fragment_.close() != 0 || ::renameat(dir_.get(), temp.c_str(), dir_.get(), name.c_str()) != 0) {
        int err = errno;
        AbortFragment();
        Fail(name, err);
        return std::nullopt;
    }
    // Marks that no temporary is left, so a later AbortFragment has nothing to unlink.
    fragmentNumber_ = 0;
    return fragmentBytes_;
}

void PartialSet::AbortFragment() {
    if (fragmentNumber_ > 0) ::unlinkat(dir_.get(), (FragmentName(fragmentNumber_) + ".tmp").c_str(), 0);
    fragment_.reset();
    fragmentNumber_ = 0;
}

bool PartialSet::IsComplete(int total) const {
    // Without this a total of 0, which KnownTotal gives for unknown, would pass as complete.
    if (total <= 0) return false;
    for (int n = total; n >= 1; --n)
        if (!HasFragment(n)) return false;
    return true;
}

// Call it only after IsComplete(total) agreed. The fragments are removed after the rename alone,
// so a failure on the way leaves them all for another try.
bool PartialSet::Join(int total) {
    plat::UniqueFd out = CreateFresh(dir_.get(), kJoinTemp);
    if (!out) return Fail(kJoinedName, errno);
    char buf[1 << 16];
    for (int n = 1; n <= total; ++n) {
        plat::UniqueFd in = OpenRead(dir_.get(), FragmentName(n));
        if (!in) {
            int err = errno;
            ::unlinkat(dir_.get(), kJoinTemp, 0);
            return Fail(FragmentName(n), err);
        }
        ssize_t got;
        while ((got = ::read(in.get(), buf, sizeof buf)) > 0) {
            if (!WriteAll(out.get(), buf, size_t(got))) {
                int err = errno;
                ::unlinkat(dir_.get(), kJoinTemp, 0);
                return Fail(kJoinedName, err);
            }
        }
        // The loop ends both at the end of the file and on a read error; without this check a
        // cut-off fragment would be joined as if whole.
        if (got < 0) {
            int err = errno;
            ::unlinkat(dir_.get(), kJoinTemp, 0);
            return Fail(FragmentName(n), err);
        }
    }
    if (out.close() != 0 || ::renameat(dir_.get(), kJoinTemp, dir_.get(), kJoinedName) != 0) {
        int err = errno;
        ::unlinkat(dir_.get(), kJoinTemp, 0);
        return Fail(kJoinedName, err);
    }
    // The joined message holds them all now.
    for (int n = 1; n <= total; ++n) ::unlinkat(dir_.get(), FragmentName(n).c_str(), 0);
    return true;
}

uint64_t SweepPartialStore(const fs::path& root, const PartialStoreLimits& limits) {
    uint64_t bytes = 0;
    std::error_code ec;
    const std::time_t cutoff = std::time(nullptr) - std::time_t(limits.maxAge.count());
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // A folder's time moves when an entry is added, renamed or removed, so the age runs from
        // the last change to the set and not from its first fragment.
        if (st.st_mtime < cutoff) {
            std::error_code rm;
            fs::remove_all(it->path(), rm);  // links inside are removed, never followed
            continue;
        }
        std::error_code inner;
        for (fs::directory_iterator f(it->path(), inner), fend; !inner && f != fend; f.increment(inner)) {
            struct stat fst {};
            // Small files count as one block: 1 byte adds 4096, while 5000 bytes add 5000. The sum
            // is only returned; maxStoreBytes is not applied here.
            if (::lstat(f->path().c_str(), &fst) == 0 && S_ISREG(fst.st_mode))
                bytes += std::max<uint64_t>(uint64_t(fst.st_size), kBlock);
        }
    }
    return bytes;
}

}  // namespace orv::archives::mail
