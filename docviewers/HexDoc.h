// The hex viewer's document: the bytes of one file (a byte source with the user's edits on top),
// saving them, and the reaction to changes of the file on disk. Everything the document needs from
// the program (its messages, the options, the frame) comes through HexDocOwner, so that the
// document runs in tests with a fake owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docviewers/HexByteModel.h"
#include "docviewers/WatchedFileDoc.h"

namespace orv::docviewers {

class COrvixHexDoc : public CWatchedFileDoc {
public:
    explicit COrvixHexDoc(HexDocOwner& owner);

    orv::app::ViewerKind Kind() const override { return orv::app::ViewerKind::Hex; }
    // Opens a regular file (no bytes are read here); false with a message otherwise.
    bool Open(const std::filesystem::path& file) override;
    // Reads the file afresh; the new bytes replace the old only when it could be opened.
    bool Reload() override;
    bool Save() override { return SaveAs(path); }
    bool CanPrint() const override { return true; }
    bool Print() override { return printHook ? printHook() : false; }

    // Writes the bytes to `target` (see SaveHexPieces); on failure the file stays as it was and
    // message 30199 says why. The document then shows the saved file.
    bool SaveAs(const std::filesystem::path& target);

    HexPieceTable& Data() { return data_; }
    const HexPieceTable& Data() const { return data_; }
    uint64_t Length() const { return data_.Length(); }
    // Reads for display: bytes the file no longer holds read as zero, set *unreadable, and count
    // as a change on disk.
    size_t GetBytes(uint64_t offset, uint8_t* out, size_t count, bool* unreadable = nullptr) const;
    bool ChangedOnDisk() const { return changedOnDisk_; }
    bool ReadOnly() const { return owner_.ReadOnly(); }

    // File commands.
    bool CanSendViaEmail() const { return !path.empty() && owner_.CanMailFiles(); }
    bool SendViaEmail();

    // The views: told after the bytes were replaced (reload, save); they clamp and redraw.
    std::function<void()> onDataReplaced;
    // The view's printing (the frame's Print File reaches it through Print()).
    std::function<bool()> printHook;

private:
    void NoteChangedOnDisk() override { changedOnDisk_ = true; }

    HexPieceTable data_;
    mutable bool changedOnDisk_ = false;
};

}  // namespace orv::docviewers
