// The word processor's document: the formatted text of one file (RTF, plain text, or the text of
// an older word-processor file), saving it as RTF or text, the watch on the file on disk, and the
// commands that send the file where it came from. The program's services come through
// WordPadDocOwner, so that the document runs in tests with a fake owner.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "docviewers/WatchedFileDoc.h"
#include "docviewers/rtf/RtfModel.h"

namespace orv::docviewers {

class WordPadDocOwner : public HexDocOwner {
public:
    // The save dialog: `name` and `filter` (0 the older word processor's name, 1 RTF, 2 text)
    // in and out; false when the user cancelled.
    virtual bool AskSaveName(std::filesystem::path& name, int& filter) = 0;
    // A Yes/No question answered on the UI thread (the save's "drop formatting?").
    virtual bool AskYesNo(const std::string& text) = 0;
};

class CWordPadDoc : public CWatchedFileDoc {
public:
    explicit CWordPadDoc(WordPadDocOwner& owner);

    orv::app::ViewerKind Kind() const override { return orv::app::ViewerKind::Rtf; }
    // Reads the file by its type code: 301-305 imported as text, RTF by its signature, anything
    // else as plain text (an RTF document when opened as RTF, code 306). False with a message.
    bool Open(const std::filesystem::path& file) override;
    // Reads the file afresh (no question: the callers ask first).
    bool Reload() override;
    // Save: plain text with a name in place, everything else through the save dialog.
    bool Save() override { return DoSave(path); }
    bool CanPrint() const override { return true; }
    bool Print() override { return printHook ? printHook() : false; }

    // The save of the Save command (see DecideSave); `target` empty asks for a name. Written
    // through a temporary file: a failure leaves any old file as it was.
    bool DoSave(const std::filesystem::path& target) { return SaveThrough(target, false); }
    // Save As: always asks for the name, proposing the document's own file in its own folder.
    bool SaveAs() { return SaveThrough(path, true); }

    rtf::Document& Model() { return model_; }
    const rtf::Document& Model() const { return model_; }
    bool IsRtf() const { return rtf_; }
    // Expires when the document is destroyed (a view may outlive it).
    std::weak_ptr<bool> AliveToken() const { return alive_; }

    bool CanSendViaEmail() const { return owner_.CanMailFiles(); }
    // Mails a copy of the current text, named after the title, from the private temporary folder.
    bool SendViaEmail();

    // The view: `syncFromView` puts the edited text into the model before a save or a mail;
    // `onModelReplaced` shows the model after a load.
    std::function<void()> syncFromView;
    std::function<void()> onModelReplaced;
    std::function<bool()> printHook;

private:
    bool SaveThrough(const std::filesystem::path& given, bool saveAs);
    bool Load(const std::filesystem::path& file, std::string* error, int* err);
    void ShowFileError(int err, bool writing, const std::filesystem::path& file);

    WordPadDocOwner& wordPadOwner_;  // the base's owner, with the save dialog and questions
    rtf::Document model_;
    bool rtf_ = true;
    bool imported_ = false;  // the text of an older word-processor file: saved only under a new name
};

}  // namespace orv::docviewers
