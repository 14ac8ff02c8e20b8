// The program's private window messages. Each is named by its receiver, so two
// receivers may give one number different meanings.
#pragma once

#include "common/MessageSink.h"

namespace orv {

constexpr MessageId WM_USER = 0x0400;
constexpr MessageId WM_APP = 0x8000;

}  // namespace orv
