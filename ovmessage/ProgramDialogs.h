// Makes the library's dialogs the program's: the gui notifier hands every replace question to
// Confirm File Replace (with what the question knows of the incoming file) and turns its
// result into the answer; the ZIP engine's callers get MessageDisplayAdd and
// MessageDisplayExtract for their message boxes.
#pragma once

#include "common/gui/WxNotifier.h"
#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ReplaceAnswer.h"

namespace orv::ovmessage {

inline Answer AskReplaceWithConfirm(const Question& question, wxWindow* parent) {
    archives::ZIPINFO incoming;
    incoming.unpackedSize = question.incomingSize.value_or(0);
    incoming.dateText = question.incomingDate;
    incoming.name = question.path.filename().string();
    return ReplaceAnswerOf(Confirm(question.path.c_str(), &incoming, parent));
}

// Called once at start-up, before any question or engine call.
inline void UseLibraryDialogs() {
    WxNotifier::SetReplaceDialog(AskReplaceWithConfirm);
    archives::SetZipMessageBoxes({MessageDisplayAdd, MessageDisplayExtract});
}

}  // namespace orv::ovmessage
