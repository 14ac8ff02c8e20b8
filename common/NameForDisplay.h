// What the user reads of a file name: the one conversion lives with the other text helpers of
// the platform layer, so that the folder backends show names through it too.
#pragma once

#include "platform/text/NameForDisplay.h"

namespace orv {

using plat::text::NameForDisplay;

}  // namespace orv
