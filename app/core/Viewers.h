// The seven viewer kinds of Orvix and the contract every viewer document keeps, so that the
// open dispatcher and the frame commands treat all viewers alike. Subsystems replace the
// placeholder factories of a kind; the dispatcher never changes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orv::app {

enum class ViewerKind { Preview, Rtf, Source, Html, Hex, Image, Resource };
inline constexpr int kViewerKindCount = 7;

// The child frame a kind opens in.
enum class FrameKind { Dock, Lang, Html, Res };

// Open modes of a viewer document.
inline constexpr uint16_t kOpenOrdinary = 0;
inline constexpr uint16_t kOpenArchiveCopy = 2;  // secondPath is the archive
inline constexpr uint16_t kOpenFtpDownload = 4;

class ViewerDocument {
public:
    virtual ~ViewerDocument() = default;

    uint16_t typeCode = 0;
    uint16_t openMode = kOpenOrdinary;
    std::filesystem::path path;         // the file on the local disk
    std::filesystem::path displayPath;  // what the title shows (the remote path of a download)
    std::filesystem::path secondPath;   // the archive of mode 2; the FTP folder's tree path of mode 4

    virtual ViewerKind Kind() const = 0;
    // Opens the file; false when it cannot be shown.
    virtual bool Open(const std::filesystem::path& file) = 0;
    // Set by an Open that answered false because the user cancelled a question it asked: the
    // file is then opened nowhere else.
    bool openCancelled = false;
    virtual bool HasOwner() const { return openMode == kOpenArchiveCopy; }
    virtual std::filesystem::path OwnerPath() const { return secondPath; }
    virtual bool CanPrint() const { return false; }
    virtual bool Print() { return false; }
    virtual bool Reload() { return Open(path); }
    virtual void SetSyntax(int syntax) { (void)syntax; }
    virtual bool Reopen(const std::filesystem::path& file) { return Open(file); }
    // Unsaved changes, and saving them (the save question of a closing window).
    virtual bool IsModified() const { return false; }
    virtual bool Save() { return true; }
};

// A view of a document inside a child frame; the gui side makes the window.
class ViewerView {
public:
    virtual ~ViewerView() = default;
    virtual void* Window() = 0;  // the toolkit window, opaque here
};

struct ViewerKindEntry {
    std::function<std::unique_ptr<ViewerDocument>()> makeDocument;
    std::function<std::unique_ptr<ViewerView>(ViewerDocument& doc, void* parentWindow)> makeView;
    // The kind's own Edit menu (a new toolkit menu, opaque here), which takes the place of the
    // frame's Edit menu while a viewer of the kind is active; empty for kinds that have none.
    std::function<void*()> makeEditMenu;
    FrameKind frame = FrameKind::Dock;
    int menuIndex = 0;  // the frame's shared menu of the kind
};

// The kind table: document factory, view factory and frame kind per kind. Made with
// placeholder documents; the view factories are filled by the gui.
class ViewerRegistry {
public:
    ViewerRegistry();
    ViewerKindEntry& operator[](ViewerKind k) { return entries_[static_cast<size_t>(k)]; }
    const ViewerKindEntry& operator[](ViewerKind k) const { return entries_[static_cast<size_t>(k)]; }

private:
    std::array<ViewerKindEntry, kViewerKindCount> entries_;
};

const char* ViewerKindName(ViewerKind k);

// The Edit menu resource of a kind: 313 RTF, 316 source text and HTML, 315 hex; 0 for the
// others, whose frame keeps its own Edit menu.
int EditMenuResource(ViewerKind k);

// The document a kind has until its subsystem lands: it records what it was asked to open and
// describes it (path, display path, mode, type code) for its placeholder view.
class PlaceholderDocument : public ViewerDocument {
public:
    explicit PlaceholderDocument(ViewerKind kind) : kind_(kind) {}
    ViewerKind Kind() const override { return kind_; }
    bool Open(const std::filesystem::path& file) override;
    std::string Describe() const;

private:
    ViewerKind kind_;
};

}  // namespace orv::app
