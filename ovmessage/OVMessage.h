// libOVMessage.so: the progress window of long transfers, the Confirm File Replace dialog and
// the ZIP engine's message callbacks. Every entry has C linkage and is exported by name; the
// library hides everything else. All entries run on the UI thread, except the three message
// callbacks, which may also be called from a worker (their boxes then show on the UI thread
// and the worker waits for the answer).
#pragma once

#include <cstdint>

#include "archives/ArchiveEntry.h"
#include "archives/ZipCommandRecords.h"

class wxWindow;

// The progress window as callers hold it.
struct ProgressWindow;

// Opens a progress window.
struct _PROGRESS_INIT {
    int32_t bShow = 0;               // nonzero: shown at once and raised
    int32_t nKind = 0;               // 1 compress, 2 extract, 3 test, 9 download, 10 upload, 11 transfer
    wxWindow* pParentWnd = nullptr;  // disabled while the window lives; never enabled again by the library
    int32_t bShowPause = 0;          // nonzero shows the Pause button
};

#define OV_EXPORT extern "C" __attribute__((visibility("default")))

// The ZIP engine's message callbacks (archives::ZipMessageCallback).
OV_EXPORT int32_t MessageDisplayAdd(uint32_t type, uint32_t style, int32_t a, int32_t b, uint32_t, uint32_t,
                                    orv::archives::ZipEngineOperation* operation);
OV_EXPORT int32_t MessageDisplayExtract(uint32_t type, uint32_t style, int32_t a, int32_t b, uint32_t, uint32_t,
                                        orv::archives::ZipEngineOperation* operation);
OV_EXPORT int32_t MessageDisplayFIZI(uint32_t, uint32_t type, int32_t a, int32_t b, uint32_t, uint32_t, uint32_t);

// Asks before `entry` replaces the file at `existingPath`: 0 Yes, 1 Yes To All, 2 No,
// 3 No To All, 4 Cancel (also Escape and the close box). 2 when the dialog cannot be shown.
OV_EXPORT int Confirm(const char* existingPath, const orv::archives::ZIPINFO* entry, wxWindow* parent);

// Never null: a window that could not be made answers 0 to every message and frees itself on
// WM_OV_PROGRESS_CLOSE.
OV_EXPORT ProgressWindow* CreateProgress(const _PROGRESS_INIT* init);
OV_EXPORT void InitProgress(ProgressWindow* progress, int totalFirst, int totalLast, int fileLow, int fileHigh,
                            const char* caption);
// Frees a block with the library's allocator (operator new); null does nothing. Answers 0.
OV_EXPORT int MessageDelete(void* block, int ignored);
// Dispatches every pending event of the UI thread without waiting.
OV_EXPORT void ProgressPump(ProgressWindow* progress);

// The window's messages (WM_OV_PROGRESS_*, 0x56D9-0x56DF). A post queues the message to the UI
// thread's event loop (a status text is copied at once) and answers 1 when it was queued; a send
// handles it at once and returns the window's answer. After WM_OV_PROGRESS_CLOSE the pointer is
// no longer valid; messages to it answer 0.
OV_EXPORT intptr_t ProgressPostMessage(ProgressWindow* progress, uint32_t message, uintptr_t wParam, intptr_t lParam);
OV_EXPORT intptr_t ProgressSendMessage(ProgressWindow* progress, uint32_t message, uintptr_t wParam, intptr_t lParam);
