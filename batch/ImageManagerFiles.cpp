/*
 * Works out where a batch job's output goes and does the file work around it: names, folders,
 * times, atomic writes and the sound held in JPEG segments. A candidate path is built from the
 * source name by swapping its extension, and ResolveTargetPath then moves it to the target folder
 * and settles what happens when that name is taken. ReadJpegSound and RemoveJpegSound share one
 * segment walker and differ in what they collect. The functions that write or read whole files
 * answer with an error text, empty on success.
 */
#include "batch/ImageManagerFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/UniqueName.h"
#include "imaging/FitAspectRect.h"
#include "platform/fs/AtomicOutputFile.h"

namespace batch {

namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The position of the file name's extension dot, npos when the name has none.
size_t ExtensionDot(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: "v1.2/photo" has none.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

// Indexed by formatIndex, so the order matters: 0 gives ".jpg" and 6 gives ".tga".
constexpr const char* kFormatExtensions[] = {".jpg", ".png", ".gif", ".bmp", ".tif", ".pcx", ".tga"};

bool IsFlashPix(uint8_t marker, std::span<const uint8_t> payload) {
    static constexpr uint8_t kSignature[] = {'F', 'P', 'X', 'R', 0};
    // APP2 segments also carry other data, such as colour profiles, so the marker alone is not
    // enough and the signature has to match, its closing zero included.
    return marker == 0xE2 && payload.size() >= sizeof kSignature &&
           std::memcmp(payload.data(), kSignature, sizeof kSignature) == 0;
}

// Walks the segments before the picture data. `segment` gets each one (marker, its whole bytes
// from 0xFF on, its payload); the coded data from SOS on comes as marker 0xDA. False when the
// stream is no JPEG or ends early.
bool WalkSegments(std::span<const uint8_t> j,
                  const std::function<void(uint8_t, std::span<const uint8_t>, std::span<const uint8_t>)>& segment) {
    if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8) return false;
    segment(0xD8, j.subspan(0, 2), {});
    size_t pos = 2;
    while (pos < j.size()) {
        if (j[pos] != 0xFF) return false;
        size_t m = pos + 1;
        while (m < j.size() && j[m] == 0xFF) ++m;  // fill bytes
        if (m >= j.size()) return false;
        const uint8_t marker = j[m];
        // From here on the bytes are coded data with no segment lengths to follow, so the rest of
        // the stream goes out in one piece and the walk ends well.
        if (marker == 0xDA) {
            segment(marker, j.subspan(pos), {});
            return true;
        }
        // These markers stand alone with no length field; reading one would take the next marker's
        // bytes for a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            segment(marker, j.subspan(pos, m + 1 - pos), {});
            pos = m + 1;
            continue;
        }
        if (marker == 0xD9 || m + 2 >= j.size()) return false;  // no picture data
        // The length is big-endian and counts its own two bytes but not the marker. FF E2 00 10
        // means 16: 14 bytes of payload, and the next segment starts 18 bytes after this one.
        const size_t length = (size_t(j[m + 1]) << 8) | j[m + 2];
        if (length < 2 || m + 1 + length > j.size()) return false;
        // The whole segment starts at pos, so fill bytes stay with it and the pieces handed out
        // join without gaps.
        segment(marker, j.subspan(pos, m + 1 + length - pos), j.subspan(m + 3, length - 2));
        pos = m + 1 + length;
    }
    return false;
}

}  // namespace

std::string FileNameExtension(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// The new extension must bring its own dot; an empty one just drops the old. A name without an
// extension gets the new one appended.
std::string ReplaceFileExtension(const std::string& path, std::string_view extension) {
    const size_t dot = ExtensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + std::string(extension);
}

bool HasJpegExtension(const std::string& path) {
    const std::string e = Lower(FileNameExtension(path));
    return e == "jpg" || e == "jpeg" || e == "jpe";
}

std::string ChangeFormatExtension(const std::string& source, int formatIndex) {
    // An index outside the table means that the source's format is kept.
    if (formatIndex >= 0 && formatIndex < int(std::size(kFormatExtensions))) return kFormatExtensions[formatIndex];
    const std::string e = FileNameExtension(source);
    if (Lower(e) == "qzt") return ".png";
    // Tells a name with no dot, which gets nothing, from one that ends in a dot, which keeps it.
    return ExtensionDot(source) == std::string::npos ? std::string() : "." + e;
}

// Index 1 turns "pics/a.jpeg" into "pics/a.png"; index -1 gives "pics/a.jpeg" back unchanged.
std::string ChangeFormatCandidate(const std::string& source, int formatIndex) {
    return ReplaceFileExtension(source, ChangeFormatExtension(source, formatIndex));
}

std::string SoundCandidate(const std::string& source) { return ReplaceFileExtension(source, ".wav"); }

ExportPlan PlanPhotoExport(int exportSize, int width, int height) {
    static constexpr int kBoxes[] = {0, 1024, 800, 640, 300};
    img::Rect box{0, 0, width, height};
    // Sizes 1 to 4 choose a square box, 3 being 640 by 640; other values keep the box at the
    // picture's own size.
    if (exportSize >= 1 && exportSize <= 4) box = img::Rect{0, 0, kBoxes[exportSize], kBoxes[exportSize]};
    const img::Rect fit = img::FitAspectRectInRect(box, width, height);
    ExportPlan plan;
    plan.width = fit.Width();
    plan.height = fit.Height();
    plan.flags = (width >= plan.width || height >= plan.height) ? 0x110000u : 0x10000u;
    return plan;
}

bool RealTargetFileSystem::Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &st) == 0;
}

bool RealTargetFileSystem::MakeFolders(const std::string& folder, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Checked again because the name may belong to something that is no folder; ec is then clear
    // and the text says so.
    if (!ec && std::filesystem::is_directory(folder, ec)) return true;
    why = "Cannot make the folder " + folder + ": " + (ec ? ec.message() : std::string("not a folder"));
    return false;
}

TargetDecision ResolveTargetPath(const std::string& candidate, const ImageManagerSettings& s, ITargetFileSystem& fs,
                                 const AskOverwrite& askOverwrite) {
    TargetDecision d;
    d.path = candidate;
    if (!s.targetFolder.empty()) {
        // On failure MakeFolders has already put the reason in d.text.
        if (!fs.MakeFolders(s.targetFolder, d.text)) {
            d.kind = TargetKind::Fail;
            return d;
        }
        const size_t slash = candidate.rfind('/');
        const std::string name = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
        // Only the file name is carried over: "/in/a.png" with the folder "/out" becomes
        // "/out/a.png".
        d.path = s.targetFolder + (s.targetFolder.back() == '/' ? "" : "/") + name;
    }
    // A free name is used as it is; the overwrite mode matters only from here on.
    if (!fs.Exists(d.path)) return d;
    switch (s.overwriteMode) {
    case kOverwriteAll: d.text = "Overwrite"; return d;
    case kOverwriteNever:
        d.kind = TargetKind::GiveUp;
        d.text = "Skipped";
        return d;
    case kOverwritePrompt:
        // With no callback to ask, the answer counts as no and the file is skipped.
        if (askOverwrite && askOverwrite(d.path)) return d;
        d.kind = TargetKind::GiveUp;
        d.text = "Skipped";
        return d;
    default: {
        // A mask with a slash could lead the new name into another folder, so the default mask
        // takes its place.
        const std::string mask = s.nameMask.find('/') == std::string::npos ? s.nameMask : kDefaultNameMask;
        d.path = orv::MakeUniqueNameFromTemplate(d.path, mask);
        return d;
    }
    }
}

SoundScan ReadJpegSound(std::span<const uint8_t> jpeg, std::vector<uint8_t>* wave) {
    int fpxr = 0;
    std::vector<uint8_t> out;
    const bool ok = WalkSegments(jpeg, [&](uint8_t marker, std::span<const uint8_t>, std::span<const uint8_t> p) {
        if (!IsFlashPix(marker, p)) return;
        ++fpxr;
        // The first four FPXR segments give no sound; the fifth loses 41 leading bytes and later
        // ones 13. With payloads of 100 bytes, the fifth adds 59 and the sixth 87.
        const size_t skip = fpxr == 5 ? 41 : 13;
        if (fpxr >= 5 && p.size() > skip) out.insert(out.end(), p.begin() + long(skip), p.end());
    });
    // Damage is reported before anything else, even if sound was collected by then. wave may be
    // null for a plain test and is filled only when sound is found.
    if (!ok) return SoundScan::Damaged;
    if (fpxr < 5 || out.empty()) return SoundScan::NoSound;
    if (wave) *wave = std::move(out);
    return SoundScan::Found;
}

std::string RemoveJpegSound(std::span<const uint8_t> jpeg) {
    std::string out;
    out.reserve(jpeg.size());
    const bool ok = WalkSegments(jpeg, [&](uint8_t marker, std::span<const uint8_t> whole, std::span<const uint8_t> p) {
        // Drops every FPXR segment, the first four included, and copies the rest byte for byte.
        // The picture data comes with an empty payload and so is always kept.
        if (!IsFlashPix(marker, p)) out.append(reinterpret_cast<const char*>(whole.data()), whole.size());
    });
    // An empty string means that the walk failed; a half-copied picture is not handed out.
    return ok ? out : std::string();
}

FileTimes ReadFileTimes(const std::filesystem::path& path) {
    FileTimes t;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return t;
    t.read = true;
    t.atime = st.st_atim;
    t.mtime = st.st_mtim;
    return t;
}

bool ApplyFileTimes(const std::filesystem::path& path, const FileTimes& times) {
    // Times that were never read must not be stamped on a file.
    if (!times.read) return false;
    // utimensat expects the access time first and the modification time second.
    const struct timespec both[2] = {times.atime, times.mtime};
    return ::utimensat(AT_FDCWD, path.c_str(), both, 0) == 0;
}

std::string WriteThroughTemporary(const std::filesystem::path& target,
                                  const std::function<bool(const std::filesystem::path& temporary)>& write) {
    plat::AtomicOutputFile out;
    plat::AtomicOutputOptions options;
    options.tempSuffix = ".part";
    if (!out.Open(target, options)) return out.Error();
    const std::filesystem::path temp = out.TempPath();
    // The callback gets the temporary's path, not the target's, and its false gives up the output
    // before the commit.
    if (temp.empty() || !write(temp)) {
        out.Abort();
        return "Cannot write " + target.string();
    }
    // Most picture writers open the temporary by name and truncate it; some replace it with a
    // file of their own, which the commit then renames without giving it its bits. The file
    // written gets what a save gives: the replaced file's bits, else a new file's.
    struct stat old {};
    // Must be asked before Commit, because afterwards the name would lead to the new file and the
    // old bits would be lost.
    const bool replacing = ::stat(out.ResolvedTarget().c_str(), &old) == 0;
    // Masking with 07777 leaves out the file type bits. For a new file, a newMode of 0666 under a
    // umask of 022 would give 0644.
    const mode_t mode =
        replacing ? old.st_mode & 07777 : static_cast<mode_t>(options.newMode & ~plat::UmaskForNewFiles());
    // Opened by name again because the callback may have put another file there; O_NOFOLLOW makes
    // a link in its place an error, so its target's bits are not changed.
    const int written = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // errno is taken here, before close can change it.
    const int err = written < 0 || ::fchmod(written, mode) != 0 ? errno : 0;
    if (written >= 0) ::close(written);
    if (err != 0) {
        out.Abort();
        return "Cannot write " + target.string() + ": " + std::strerror(err);
    }
    if (!out.Commit()) return out.Error();
    return {};
}

std::string WriteBytesAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    plat::AtomicOutputFile out;
    // The steps run in order and stop at the first that fails, whose error is returned.
    if (!out.Open(target) || !out.Write(std::as_bytes(bytes)) || !out.Commit()) return out.Error();
    return {};
}

std::string ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "Cannot open " + path.string() + ": " + std::strerror(errno);
    // Replaces what the caller had in bytes. An empty file gives no bytes and an empty text, so
    // success shows in the text and not in the size.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return "Cannot read " + path.string();
    return {};
}

}  // namespace batch
