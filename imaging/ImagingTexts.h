// String-table ids of the image library's texts (resources/shared/imaging.tsv).
#pragma once

namespace img {

constexpr unsigned kTextOutOfMemory = 483;     // "Out of memory"
constexpr unsigned kTextRotateRight = 1022;    // undo description
constexpr unsigned kTextRotateLeft = 1025;     // undo description
constexpr unsigned kTextMemoryTooLow = 10854;  // a pixel block could not be had

// Shows text 10854 through the installed notifier.
void NotifyMemoryTooLow();

}  // namespace img
