// Lines for the end-to-end journeys: when $TEXTAVO_TEST_HOOK_FILE names a file, the program
// appends what it did ("ready", "open source /path", "tabs 3", ...). Nothing else reads it.
#pragma once

#include <string>

namespace orv::textavo {

void TestHook(const std::string& line);

}  // namespace orv::textavo
