// The pictures print jobs make of files that are no picture files themselves: icons, cursors,
// a program file's icon, a frame of a video or an animation. Registered with the print jobs at
// start-up; the preview leaves the frame the user chose for the job to take.
#pragma once

namespace orv::app {

void RegisterPrintPictureMakers();

}  // namespace orv::app
