// The ZIP engine's message callbacks without a display: which text each message type and error
// code shows, what each type answers, and the once-per-operation memory of error reports. The
// boxes go to a MessagePrompter (message boxes in the library, a recording one in tests).
#pragma once

#include <cstdint>
#include <string>

#include "archives/ZipCommandRecords.h"

namespace orv::ovmessage {

// Message-box styles and answers as the engine passes and reads them.
enum : uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONASTERISK = 0x40,
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

class MessagePrompter {
public:
    virtual ~MessagePrompter() = default;
    // Shows `text` in a box with the library's caption and the buttons and icon of `style`
    // over `owner` (a wxWindow*; null: no owner) and returns the ID of the button chosen.
    virtual int Box(void* owner, const std::string& text, uint32_t style) = 0;
    // The same in the toolkit's standard box, owned by the application's top window.
    virtual int StandardBox(const std::string& text, uint32_t style) { return Box(nullptr, text, style); }
};

// The buttons of a style: up to three, each with its label and the ID it answers. Styles whose
// button bits name no set get OK and Cancel.
struct BoxButtons {
    enum class Icon { None, Error, Question, Warning, Information };
    int count = 1;
    const char* labels[3] = {"OK", nullptr, nullptr};
    int ids[3] = {IDOK, 0, 0};
    int escapeId = IDOK;  // the answer when the box is closed without a button
    Icon icon = Icon::None;
};
BoxButtons ButtonsOfStyle(uint32_t style);

// The three exported callbacks. A null operation is an operation of its own for each call.
int32_t DisplayAdd(MessagePrompter& prompter, uint32_t type, uint32_t style, int32_t a, int32_t b,
                   archives::ZipEngineOperation* operation);
int32_t DisplayExtract(MessagePrompter& prompter, uint32_t type, uint32_t style, int32_t a, int32_t b,
                       archives::ZipEngineOperation* operation);
int32_t DisplayFizi(MessagePrompter& prompter, uint32_t type, int32_t a, int32_t b);

// The text an error code shows in a family (0: none).
unsigned ExtractErrorText(int32_t code, bool decryptProblem);
unsigned ArchiveErrorText(int32_t code);

}  // namespace orv::ovmessage
