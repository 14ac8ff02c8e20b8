// Helpers of the PCX and TGA tests: pictures compared as RGB bytes from the top row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PackedDib.h"

namespace orv::test {

// The picture's RGB bytes from the top row (indexed depths through the colour table); empty
// for a null block.
std::string DibRgb(const img::PackedDib& dib);
// Equal RGB strings, or a failure naming the first differing pixel and the lengths.
::testing::AssertionResult SameRgb(const std::string& actual, const std::string& expected);
// A netpbm converter's output for the file (`tool file`), as RGB bytes (grey samples tripled);
// empty when the tool failed.
std::string NetpbmRgb(const std::string& tool, const std::filesystem::path& file);
// The load dispatcher reads `file` by its type code as `tool` reads it, and the save dispatcher
// writes a test picture by its format code so that `tool` reads it back the same.
void ExpectDispatchers(const std::filesystem::path& file, uint16_t loadCode, const std::filesystem::path& saved,
                       int32_t saveFormat, const std::string& tool);
// The output of a command, written to a file; false when the command failed.
bool RunTo(const std::vector<std::string>& argv, const std::filesystem::path& out);
// A file of the given bytes (brace lists of small values read better than escapes).
std::string Bytes(std::initializer_list<int> values);

}  // namespace orv::test
