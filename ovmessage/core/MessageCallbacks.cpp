/*
 * Answers the ZIP engine's messages by choosing a text, showing it through the prompter and
 * returning the button's ID, or by returning a fixed number without a box. DisplayAdd and
 * DisplayExtract both run through Display and differ only in the `extracting` flag; DisplayFizi
 * has its own short list of types and uses the standard box. Errors take a separate path through
 * ReportError, which keeps its memory in the operation record. That record must therefore be the
 * same one from call to call for repeated errors to stay silent.
 */
#include "ovmessage/core/MessageCallbacks.h"

#include "ovmessage/core/MessageTexts.h"

namespace orv::ovmessage {

using archives::ZipEngineOperation;

// The low four bits choose the buttons and the next four the icon; higher bits are ignored. For
// example 0x31 gives OK and Cancel with the warning icon, while 10 (0x0A) falls to the default set
// and has no icon.
BoxButtons ButtonsOfStyle(uint32_t style) {
    BoxButtons b;
    // Replaces the default single OK button. The arrays hold three entries and are not checked
    // here, so a set must not be longer. The labels are kept as pointers, which works because they
    // are string literals.
    auto set = [&](std::initializer_list<std::pair<const char*, int>> buttons, int escapeId) {
        b.count = 0;
        for (auto [label, id] : buttons) {
            b.labels[b.count] = label;
            b.ids[b.count] = id;
            ++b.count;
        }
        b.escapeId = escapeId;
    };
    switch (style & 0xF) {
    case MB_OK: set({{"OK", IDOK}}, IDOK); break;
    case MB_ABORTRETRYIGNORE: set({{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}}, IDABORT); break;
    case MB_YESNOCANCEL: set({{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}}, IDCANCEL); break;
    case MB_YESNO: set({{"Yes", IDYES}, {"No", IDNO}}, IDNO); break;
    case MB_RETRYCANCEL: set({{"Retry", IDRETRY}, {"Cancel", IDCANCEL}}, IDCANCEL); break;
    case MB_CANCELTRYCONTINUE:
        set({{"Cancel", IDCANCEL}, {"Try Again", IDTRYAGAIN}, {"Continue", IDCONTINUE}}, IDCANCEL);
        break;
    default: set({{"OK", IDOK}, {"Cancel", IDCANCEL}}, IDCANCEL); break;  // MB_OKCANCEL and unnamed sets
    }
    switch (style & 0xF0) {
    case MB_ICONHAND: b.icon = BoxButtons::Icon::Error; break;
    case MB_ICONQUESTION: b.icon = BoxButtons::Icon::Question; break;
    case MB_ICONEXCLAMATION: b.icon = BoxButtons::Icon::Warning; break;
    case MB_ICONASTERISK: b.icon = BoxButtons::Icon::Information; break;
    default: break;
    }
    return b;
}

// Code 49 is the one code whose text depends on the operation: without an earlier decryption
// problem it shows nothing.
unsigned ExtractErrorText(int32_t code, bool decryptProblem) {
    switch (code) {
    case 2: return 57354;
    case 4: return 57351;
    case 5: return 57352;
    case 9: return 57353;
    case 11: return 57350;
    case 28: return 57349;
    case 29: return 57348;
    case 46: return 57347;
    case 49: return decryptProblem ? 57345 : 0;
    case 50: return 57346;
    default: return 0;
    }
}

unsigned ArchiveErrorText(int32_t code) {
    switch (code) {
    case 2: return 57380;
    case 3: return 57381;
    case 4: return 57382;
    case 8: return 57383;
    case 10: return 57384;
    case 11: return 57385;
    case 12: return 57396;
    case 13: return 57386;
    case 14: return 57387;
    case 15: return 57388;
    case 18: return 57389;
    case 19: return 57390;
    default: return 0;
    }
}

namespace {

// The value -1 is a marker, and `a` is tested first. With a = 3 and b = -1 the text has no number;
// with a = 3 and b = 5 it is filled with "3", and `b` is not shown.
std::string DiskPrompt(int32_t a, int32_t b) {
    if (a == -1) return LibraryText(57370);
    if (b == -1) return LibraryText(57372);
    return LibraryTextWith(57371, {std::to_string(a)});
}

// An error report: shown once per operation and family; the family's flag is taken by the
// first report whatever its code.
int32_t ReportError(MessagePrompter& prompter, bool extractFamily, int32_t code, ZipEngineOperation& op) {
    // A reference, so that setting it below marks the operation itself. Each family has its own
    // flag, and a report in one does not silence the other.
    uint32_t& reported = extractFamily ? op.extractReported : op.archiveReported;
    if (reported) return 1;
    reported = 1;
    unsigned text = 0;
    if (extractFamily) {
        // These two codes show no box. They are only remembered in the operation, yet they have
        // already used up the family's one report.
        if (code == 41 || code == 44)
            op.decryptProblem = 1;
        else
            text = ExtractErrorText(code, op.decryptProblem != 0);
    } else {
        text = ArchiveErrorText(code);
    }
    // The box always has a single OK button, whatever style the engine passed, and its answer is
    // dropped: the engine gets 1 in every case.
    if (text) prompter.Box(op.owner, LibraryText(text), MB_OK);
    return 1;
}

int32_t Display(MessagePrompter& prompter, bool extracting, uint32_t type, uint32_t style, int32_t a, int32_t b,
                ZipEngineOperation* operation) {
    // Stands in for a null operation and ends with the call, so an error reported through it is
    // not remembered for the next one.
    ZipEngineOperation ownOperation;
    ZipEngineOperation& op = operation ? *operation : ownOperation;
    auto box = [&](const std::string& text) { return prompter.Box(op.owner, text, style); };
    auto fileText = [&](unsigned id) { return LibraryTextWith(id, {ToValidUtf8(op.currentFile)}); };
    switch (type) {
    case archives::kZipMsgInsertDisk: return box(DiskPrompt(a, b));
    case archives::kZipMsgInsertDiskOf: return box(LibraryTextWith(57373, {std::to_string(a), std::to_string(b)}));
    case archives::kZipMsgOpenFailed: return box(fileText(57374));
    case archives::kZipMsgReadFailed: return box(fileText(57375));
    case archives::kZipMsgWriteFailed: return box(fileText(57376));
    case archives::kZipMsgRemovableOnly: return box(LibraryText(kTextRemovableOnly));
    case archives::kZipMsgSameMedia: return box(LibraryText(kTextSameMedia));
    case archives::kZipMsgFormatFailed: return box(LibraryText(a == 0 ? 57377 : 57378));
    // No box is shown for this type: extracting answers IDYES at once and adding answers 0.
    case archives::kZipMsgOverwrite: return extracting ? IDYES : 0;
    case archives::kZipMsgQuery: return extracting ? 1 : 0;
    case archives::kZipMsgNotFirstDisk: return box(LibraryText(57379));
    case archives::kZipMsgError:
        // The extraction texts need both the extracting callback and an operation marked with that
        // family. DisplayAdd therefore uses the archive texts whatever the mark says.
        return ReportError(prompter, extracting && op.errorFamily == archives::kZipFamilyExtract, a, op);
    case archives::kZipMsgSkipped: return 1;
    case archives::kZipMsgInfo: return 0;
    // An unknown type answers 1 without a box.
    default: return 1;
    }
}

}  // namespace

int32_t DisplayAdd(MessagePrompter& prompter, uint32_t type, uint32_t style, int32_t a, int32_t b,
                   ZipEngineOperation* operation) {
    return Display(prompter, false, type, style, a, b, operation);
}

int32_t DisplayExtract(MessagePrompter& prompter, uint32_t type, uint32_t style, int32_t a, int32_t b,
                       ZipEngineOperation* operation) {
    return Display(prompter, true, type, style, a, b, operation);
}

// Takes no operation, so it has neither an owner window nor a memory of earlier calls. Types other
// than 1 and 10 answer 1 without a box.
int32_t DisplayFizi(MessagePrompter& prompter, uint32_t type, int32_t a, int32_t b) {
    if (type == 1) return prompter.StandardBox(DiskPrompt(a, b), MB_OKCANCEL | MB_ICONEXCLAMATION);
    // The style value 10 names no button set; the box gets OK and Cancel.
    if (type == 10) return prompter.StandardBox(LibraryText(57379), 10);
    return 1;
}

}  // namespace orv::ovmessage
