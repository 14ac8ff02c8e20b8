// One frame of an animation as a picture, for Copy and Print: the number the user enters in
// "Enter Frame" counts from 1; 0 gives the first frame and a number past the last gives none.
//
// Printing runs on a worker and cannot ask; the preview asks before it starts the print sheet
// and leaves the answer here for the print job's picture maker of the file.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "preview/IconResource.h"

namespace orv::preview {

// The frame index (0-based) of an entered frame number; -1 when the animation has no such
// frame.
int EnteredFrameIndex(int frameNumber, int frameCount);

// Frame `frameNumber` of an FLI or FLC animation; nothing when the bytes are no animation or
// the file ends before the frame.
std::optional<RgbaImage> FliFramePicture(std::span<const uint8_t> bytes, int frameNumber);
std::optional<RgbaImage> FliFramePictureOfFile(const std::filesystem::path& path, int frameNumber);

// Frame `frameNumber` of a video file (a number past the last takes the last frame); nothing,
// with the reason in `error`, for a file without a picture. `frameCount` gets the stream's
// frame count (0 when it does not tell).
std::optional<RgbaImage> VideoFramePictureOfFile(const std::filesystem::path& path, int frameNumber,
                                                 std::string* error = nullptr, int* frameCount = nullptr);

// The frame the next print of `path` takes (1 until one was chosen); taking it forgets it.
void ChoosePrintFrame(const std::filesystem::path& path, int frameNumber);
int TakePrintFrame(const std::filesystem::path& path);
// The same, nothing when no frame was chosen (the job then prints the file as it always does).
std::optional<int> TakeChosenPrintFrame(const std::filesystem::path& path);

}  // namespace orv::preview
