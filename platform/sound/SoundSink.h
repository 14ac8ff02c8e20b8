// The audio output element of the program's players.
#pragma once

#include <string>

typedef struct _GstElement GstElement;

namespace plat {

// The output element: the one named, else the one ORV_SOUND_SINK describes (a GStreamer bin
// description such as "wavenc ! filesink location=/tmp/sound-%n.wav", where %n counts the
// sounds of the process from 1), else the desktop's. A named sink plays in real time. Null when
// the element cannot be made. The caller owns the floating reference.
GstElement* MakeSoundSink(const std::string& name);

}  // namespace plat
