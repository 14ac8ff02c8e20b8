#include "app/core/Dispatcher.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/AppSharedState.h"
#include "common/ByteReader.h"
#include "common/FileProbes.h"
#include "common/FileTypeCodes.h"
#include "common/NameForDisplay.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace orv::app {
namespace {

// Opens a regular file for reading; -1 for anything else, so a FIFO or a device never blocks
// the caller (O_NONBLOCK guards the moment between the check and the open).
int OpenRegularFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

size_t ReadHead(int fd, uint8_t* buf, size_t want) {
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, buf + got, want - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// The size of a regular file (links followed); 0 for anything else.
uint64_t RegularFileSize(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool ProbeBinary(const std::filesystem::path& p) { return IsBinaryFile(p) != 0; }
bool ProbeExecutable(const std::filesystem::path& p) {
    std::string name = p.string();
    return IsExecutableName(name) != 0;
}

bool HasArchiveSignature(const std::filesystem::path& p) {
    const int fd = OpenRegularFile(p);
    if (fd < 0) return false;
    uint8_t head[8] = {};
    const size_t n = ReadHead(fd, head, sizeof head);
    ::close(fd);
    auto starts = [&](std::string_view sig, size_t at = 0) {
        return n >= at + sig.size() && std::memcmp(head + at, sig.data(), sig.size()) == 0;
    };
    using namespace std::string_view_literals;
    return starts("PK\x03\x04"sv) || starts("PK\x07\x08PK"sv) || starts("Rar!\x1a\x07"sv) || starts("MSCF"sv) ||
           starts("\x60\xea"sv) || starts("\x1f\x8b"sv) || (starts("-l"sv, 2) && n >= 7 && head[6] == '-');
}

// Apple icon files ("icns" and the file's length): icons the picture window reads, though no
// built-in opening filter names them. A cut one opens there too, which says what is wrong.
uint16_t ProbeAppleIcon(const std::filesystem::path& p) {
    const int fd = OpenRegularFile(p);
    if (fd < 0) return 0;
    uint8_t head[8] = {};
    const size_t n = ReadHead(fd, head, sizeof head);
    ::close(fd);
    return n == sizeof head && std::memcmp(head, "icns", 4) == 0 && orv::LoadU32BE(head + 4) >= 8 ? kCodeIcon : 0;
}

bool IsPictureCode(uint16_t c) { return (c >= 200 && c <= 299) || c == 1 || c == 21 || c == 22; }
bool IsHtmlCode(uint16_t c) { return c == kCodeHtml || c == kCodeHtml2; }
bool IsSourceCode(uint16_t c) { return c >= kCodeSourceFirst && c <= 599; }
bool IsRtfCode(uint16_t c) { return c >= 301 && c <= 399; }

uint16_t (*g_documentClassifier)(const std::filesystem::path&) = nullptr;

// A mail file saved by a mail program: its parts are listed like a MIME archive's.
bool IsMailFileName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".eml";
}

}  // namespace

void RegisterDocumentClassifier(uint16_t (*classify)(const std::filesystem::path&)) { g_documentClassifier = classify; }

DispatcherProbes DefaultDispatcherProbes() {
    DispatcherProbes p;
    p.isBinary = &ProbeBinary;
    p.isAnimatedGif = &IsAnimatedGif;
    p.isExecutable = &ProbeExecutable;
    p.isRtf = &IsRtfFile;
    p.documentCode = g_documentClassifier;
    p.hasArchiveSignature = &HasArchiveSignature;
    p.pictureCode = &ProbeAppleIcon;
    return p;
}

void Dispatcher::Notice(unsigned id, const std::filesystem::path& file, const std::string& detail) {
    std::string text = LoadResourceText(id);
    size_t at = text.find("%s");
    if (at != std::string::npos) {
        const std::string name = file.string();
        text.replace(at, 2, name);
        at = text.find("%s", at + name.size());
        if (at != std::string::npos) text.replace(at, 2, detail);
    }
    // A name read from a folder may hold bytes that are no UTF-8: shown as the lists show them.
    host_.ShowOpenNotice(NameForDisplay(text));
}

bool MatchesSkipList(std::string_view list, std::string_view name) {
    const std::string subject(name);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string pattern(list.substr(start, end - start));
        if (!pattern.empty() && ::fnmatch(pattern.c_str(), subject.c_str(), FNM_CASEFOLD) == 0) return true;
        start = end + 1;
    }
    return false;
}

int IsRtfFile(const std::filesystem::path& path) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return -1;
    uint8_t head[5] = {};
    size_t n = ReadHead(fd, head, sizeof head);
    ::close(fd);
    static constexpr uint8_t kMagic[5] = {'{', '\\', 'r', 't', 'f'};
    return n == 5 && std::equal(head, head + 5, kMagic) ? 1 : 0;
}

bool IsAnimatedGif(const std::filesystem::path& path) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    // GIF89a: header (6), logical screen descriptor (7), the global colour table when its flag
    // is set (3 x 2^(n+1) bytes), then extension blocks (0x21, label, sub-blocks ending in a
    // 0 length) before the first image (0x2C). An application extension (label 0xFF, the loop
    // block) among them marks an animation; writers put it before or after the graphic control
    // block of the first frame. Only the loop block ("NETSCAPE2.0", "ANIMEXTS1.0") counts: still
    // pictures carry other application blocks too (XMP packets, colour profiles). Only the first
    // 64 KiB are looked at.
    std::vector<uint8_t> buf(64 * 1024);
    const size_t n = ReadHead(fd, buf.data(), buf.size());
    ::close(fd);
    if (n < 13 || buf[0] != 'G' || buf[1] != 'I' || buf[2] != 'F') return false;
    size_t pos = 13;
    if (buf[10] & 0x80) pos += 3 * (size_t{1} << ((buf[10] & 0x07) + 1));
    while (pos + 1 < n && buf[pos] == 0x21) {
        if (buf[pos + 1] == 0xFF && pos + 14 <= n && buf[pos + 2] == 11) {
            const std::string_view id(reinterpret_cast<const char*>(&buf[pos + 3]), 11);
            if (id == "NETSCAPE2.0" || id == "ANIMEXTS1.0") return true;
        }
        pos += 2;
        while (pos < n && buf[pos] != 0) pos += size_t{buf[pos]} + 1;
        ++pos;  // the terminating 0
    }
    return false;
}

bool Dispatcher::IsSkippedName(std::string_view name) const { return MatchesSkipList(settings_.skipList, name); }

bool Dispatcher::CheckOpenWindowLimit() {
    if (!settings_.editorLimit) return true;
    const int n = settings_.numberOfView == 0 ? 1 : settings_.numberOfView;
    if (host_.OpenWindowCount() < n) return true;
    return host_.CloseOldestWindow();
}

ViewerDocument* Dispatcher::OpenWith(ViewerKind kind, const OpenArgs& args, ViewerDocument* reuse) {
    if (reuse) return host_.Reopen(*reuse, args) ? reuse : nullptr;
    return host_.OpenNew(kind, args);
}

ViewerDocument* Dispatcher::OpenAsHex(OpenArgs args) {
    args.code = (args.code & 0xFFFF0000u) | state_.currentTypeCode;
    return host_.OpenNew(ViewerKind::Hex, args);
}

ViewerDocument* Dispatcher::ThenHex(ViewerDocument* doc, const OpenArgs& args) {
    if (doc || host_.LastOpenCancelled()) return doc;
    ViewerDocument* hex = OpenAsHex(args);
    if (hex) Notice(kNoticeNoViewerShowsIt, args.displayPath);
    return hex;
}

ViewerDocument* Dispatcher::OpenFileInViewer(const std::filesystem::path& path, const std::filesystem::path& display,
                                             uint16_t mode, uint32_t code, bool forceHex) {
    if (path.empty()) return nullptr;
    const std::filesystem::path shown = display.empty() ? path : display;
    // Nothing opens without a word: a missing file, one the user may not read, a folder's name
    // given as a file (quietly: folders open in the lists).
    if (const int err = FileOpenError(path.string())) {
        if (err == ENOENT || err == ENOTDIR)
            Notice(kNoticeFileMissing, shown);
        else if (err == EACCES || err == EPERM)
            Notice(kNoticeNoReadPermission, shown);
        else if (err != EISDIR)
            Notice(kNoticeCannotOpen, shown, std::strerror(err));
        return nullptr;
    }
    // The limit compares whole 64-bit sizes: a 5 GiB file is over a 1 MiB limit.
    if (settings_.viewLimit && RegularFileSize(path) > settings_.sizeLimit) {
        Notice(kNoticeOverSizeLimit, shown);
        return nullptr;
    }
    if (settings_.skipType && IsSkippedName(shown.filename().string())) {
        Notice(kNoticeSkippedName, shown);
        return nullptr;
    }

    OpenArgs args;
    args.path = path;
    args.displayPath = shown;
    args.mode = mode;
    args.code = code;
    if (mode == kOpenArchiveCopy) args.secondPath = state_.scratchPath;

    const uint16_t low = static_cast<uint16_t>(code & 0xFFFF);
    state_.currentTypeCode = low;
    if (forceHex || low == kCodeHex) {
        state_.currentTypeCode = kCodeHex;
        return OpenAsHex(args);
    }
    bool handled = false;
    ViewerDocument* reused = ReuseOpenWindow(args, low, &handled);
    if (handled) return reused;
    return Choose(args);
}

ViewerDocument* Dispatcher::ReuseOpenWindow(const OpenArgs& args, uint16_t code, bool* handled) {
    *handled = false;
    std::optional<OpenWindowInfo> open = host_.FindOpenDocument(args.path);
    if (!open || !open->doc) return nullptr;
    ViewerDocument& doc = *open->doc;
    auto activate = [&]() {
        *handled = true;
        host_.Activate(doc);
        return &doc;
    };
    switch (doc.Kind()) {
    case ViewerKind::Html:
    case ViewerKind::Source:
        if (IsHtmlCode(code)) {
            if (open->frame == FrameKind::Html) return activate();
        } else if (IsSourceCode(code) && open->frame == FrameKind::Lang) {
            if (open->frameCode != code) {
                host_.SetSyntax(doc, code - kCodeSourceFirst);
                host_.SetFrameCode(doc, code);
            }
            return activate();
        }
        break;
    case ViewerKind::Rtf:
        if (IsRtfCode(code)) {
            if (open->frameCode != code) {
                host_.Reload(doc);
                host_.SetFrameCode(doc, code);
            }
            return activate();
        }
        break;
    case ViewerKind::Resource:
        if (code == kCodeResources) return activate();
        break;
    case ViewerKind::Image:
        if (code >= 200 && code <= 299) {
            if (open->frameCode != code) {
                if (!host_.Reopen(doc, args)) {
                    // A cancelled question keeps the window with what it showed.
                    if (!host_.LastOpenCancelled()) break;
                    *handled = true;
                    return nullptr;
                }
                host_.SetFrameCode(doc, code);
            }
            return activate();
        }
        break;
    case ViewerKind::Preview:
    case ViewerKind::Hex:
        if (open->frameCode == code) return activate();
        break;
    }
    // A window of another kind: closed without asking, and the file opens anew.
    host_.DestroyFrame(doc);
    return nullptr;
}

ViewerDocument* Dispatcher::Choose(OpenArgs args) {
    for (;;) {
        const uint16_t low = static_cast<uint16_t>(args.code & 0xFFFF);
        if (IsRtfCode(low)) {
            if (!CheckOpenWindowLimit()) return nullptr;
            // A file that reads "{\rtf" (or cannot be tested) is shown as RTF whatever its name.
            if (probes_.isRtf(args.path) != 0) {
                state_.currentTypeCode = kCodeRtfFile;
                args.code = (args.code & 0xFFFF0000u) | kCodeRtfFile;
            }
            return ThenHex(OpenWith(ViewerKind::Rtf, args), args);
        }
        if (IsHtmlCode(low)) {
            if (!CheckOpenWindowLimit()) return nullptr;
            ViewerDocument* doc = OpenWith(ViewerKind::Html, args);
            if (!doc) doc = OpenWith(ViewerKind::Source, args);
            return ThenHex(doc, args);
        }
        if (IsSourceCode(low)) {
            if (!CheckOpenWindowLimit()) return nullptr;
            // A saved mail opens as its parts, as MIME files do; one that lists nothing is text.
            if (IsMailFileName(args.displayPath)) {
                IViewerHost::ArchiveResult r = host_.OpenArchive(args, kArchiveKindMime);
                if (r.doc) return r.doc;
            }
            return ThenHex(OpenWith(ViewerKind::Source, args), args);
        }
        if (low == kCodeResources) {
            if (!CheckOpenWindowLimit()) return nullptr;
            ViewerDocument* doc = OpenWith(ViewerKind::Resource, args);
            if (doc) host_.SetFrameCode(*doc, kCodeResources);
            if (!doc) doc = OpenInPreview(args);
            return ThenHex(doc, args);
        }
        if (low == 0 || low == 8) {
            if (const uint16_t picture = probes_.pictureCode ? probes_.pictureCode(args.path) : 0) {
                args.code = (args.code & 0xFFFF0000u) | picture;
                state_.currentTypeCode = picture;
                continue;
            }
            if (!CheckOpenWindowLimit()) return nullptr;
            // Fewer than 2 bytes tell nothing of text or data: shown as bytes.
            const bool tooShort = RegularFileSize(args.path) < 2;
            if (tooShort || probes_.isBinary(args.path)) {
                ViewerDocument* hex = OpenAsHex(args);
                if (hex) Notice(tooShort ? kNoticeTooShort : kNoticeNotText, args.displayPath);
                return hex;
            }
            return ThenHex(OpenWith(ViewerKind::Source, args), args);
        }
        if (IsPictureCode(low)) {
            if ((low == kCodeAnimatedGif && probes_.isAnimatedGif(args.path)) || low == kCodeAlwaysAnimated) {
                // Animated pictures play in the preview; the shared code keeps what was given.
                args.code = (args.code & 0xFFFF0000u) | kCodeMedia;
                continue;
            }
            if (settings_.numberOfView < 2) {
                if (ViewerDocument* image = host_.ActiveImageDocument())
                    return ThenHex(OpenWith(ViewerKind::Image, args, image), args);
            }
            if (!CheckOpenWindowLimit()) return nullptr;
            return ThenHex(OpenWith(ViewerKind::Image, args), args);
        }
        // A document of an older word processor whose name gave a preview code (WordPerfect):
        // its text is shown as the other word-processor files are.
        if (low == kCodeMedia && probes_.documentCode) {
            const uint16_t doc = probes_.documentCode(args.path);
            if (doc >= kCodeDocumentFirst && doc <= kCodeDocumentLast) {
                args.code = (args.code & 0xFFFF0000u) | doc;
                state_.currentTypeCode = doc;
                continue;
            }
        }
        if (!CheckOpenWindowLimit()) return nullptr;
        if (low == kCodeArchive) {
            IViewerHost::ArchiveResult r = host_.OpenArchive(args, static_cast<int32_t>(args.code >> 16));
            if (r.listed) return ThenHex(r.doc, args);  // a refused listing left no window
            if (!probes_.isExecutable(args.path)) {
                if (probes_.hasArchiveSignature && probes_.hasArchiveSignature(args.path)) return DamagedArchive(args);
                return NotAnArchive(args);
            }
            args.code = kCodeExecutable;
            state_.currentTypeCode = kCodeExecutable;
        }
        return ThenHex(OpenInPreview(args), args);
    }
}

ViewerDocument* Dispatcher::NotAnArchive(const OpenArgs& args) {
    if (RegularFileSize(args.path) >= 2 && !probes_.isBinary(args.path)) {
        if (ViewerDocument* doc = OpenWith(ViewerKind::Source, args)) {
            Notice(kNoticeNotArchiveText, args.displayPath);
            return doc;
        }
    }
    ViewerDocument* hex = OpenAsHex(args);
    if (hex) Notice(kNoticeNotArchiveBytes, args.displayPath);
    return hex;
}

ViewerDocument* Dispatcher::DamagedArchive(const OpenArgs& args) {
    // As a picture that cannot be read: the damage said in a box under the file's name, then
    // its bytes.
    GetNotifier().Show(NoticeKind::Error, LoadResourceText(kTextArchiveDamaged), args.displayPath.filename().string());
    ViewerDocument* hex = OpenAsHex(args);
    if (hex) Notice(kNoticeNoViewerShowsIt, args.displayPath);
    return hex;
}

ViewerDocument* Dispatcher::OpenInPreview(OpenArgs args) {
    const uint16_t low = static_cast<uint16_t>(args.code & 0xFFFF);
    if (low == kCodeSinglePreview) {
        if (ViewerDocument* shown = host_.PreviewShowing(kCodeSinglePreview)) host_.DestroyFrame(*shown);
    }
    // The host closes the window again when the preview cannot show the file.
    return host_.OpenNew(ViewerKind::Preview, args);
}

bool Dispatcher::CloseFileWindow(const std::filesystem::path& path, bool force, std::string* stepFilePath) {
    std::optional<OpenWindowInfo> open = host_.FindOpenDocument(path);
    if (!open || !open->doc) return true;
    ViewerDocument& doc = *open->doc;
    auto forgetStep = [&] {
        if (stepFilePath && *stepFilePath == path.string()) stepFilePath->clear();
    };
    if (!force && open->modified) {
        switch (host_.AskSaveBeforeClose(path)) {
        case SaveAnswer::Cancel: return false;
        case SaveAnswer::Yes:
            if (!host_.SaveDocument(doc)) return false;
            break;
        case SaveAnswer::No: break;  // closed without saving: the caller needs the file released
        }
    }
    forgetStep();
    host_.DestroyFrame(doc);
    return true;
}

}  // namespace orv::app
