// The Burn wizard's texts and figures: status lines, the progress text, kit error lines, the
// space kept in reserve and the volume label.
#pragma once

#include <cstdint>
#include <string>

namespace orv::output {

// String ids of the status lines.
enum BurnText : unsigned {
    kTxtProcessing = 48078,
    kTxtRetryBox = 48105,
    kTxtNotReady = 48107,
    kTxtPreparing = 48072,
    kTxtDeviceNotReady = 48028,
    kTxtSpaceWarning = 48066,
    kTxtNoIsoFile = 57351,
    kTxtStartBurning = 48074,
    kTxtCompleted = 48037,
    kTxtFailed = 48040,
    kTxtStartVerify = 48268,
    kTxtFileVerified = 48273,
    kTxtFileVerifyFailed = 48269,
    kTxtVerifyNoError = 48270,
    kTxtVerifyDone = 48271,
    kTxtClose = 65212,
    kTxtAddProgress = 48073,
    kTxtSkippedMissing = 48880,
    kTxtSkippedDuplicate = 48881,
    kTxtCaseTwins = 48882,
    kTxtSkippedLink = 48883,
    kTxtSkippedSpecial = 48884,
    kTxtRenamedBytes = 48885,
    kTxtUnreadableFolder = 48886,
    kTxtWaitingMedium = 48887,
    kTxtMissingProgram = 48889,
};

// printf-style filling of a loaded text.
std::string BurnTextf(unsigned id, ...);

// "Burner error - ..." for a kit error code; codes outside 1-12 read "Burner error - <code>".
std::string BurnerErrorText(unsigned code);

// Free space after the reserve: 28 MiB on an appendable medium, else 50 MiB; 0 when less is free.
uint64_t FreeAfterReserve(uint64_t freeBytes, bool appendable);

// "Burning..."/"Verifying..." with megabytes of blocks and, when the total is known, the percent.
std::string ProgressText(bool verifying, uint64_t doneBlocks, uint64_t totalBlocks);
// The progress bar's position in thousandths, or -1 when the total is unknown.
int ProgressPermille(uint64_t doneBlocks, uint64_t totalBlocks);

// The disc name cut for the primary volume descriptor (32 bytes) or for Joliet (16 characters),
// never inside a UTF-8 sequence.
std::string CutUtf8Bytes(const std::string& text, size_t maxBytes);
std::string CutUtf8Chars(const std::string& text, size_t maxChars);

// The kit code for a message of the writing libraries (one table for all of them).
int KitErrorForMessage(const std::string& message);

}  // namespace orv::output
