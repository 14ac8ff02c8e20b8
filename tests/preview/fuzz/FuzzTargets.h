// Fuzz targets of the general preview's readers of outside bytes: program files (resources and
// version blocks), icons and cursors, animated cursors, dBASE tables, font names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::preview::fuzz {

int FuzzPe(const uint8_t* data, size_t size);
int FuzzIcon(const uint8_t* data, size_t size);
int FuzzAni(const uint8_t* data, size_t size);
int FuzzDbf(const uint8_t* data, size_t size);
int FuzzTtfName(const uint8_t* data, size_t size);
// FLI and FLC animations: every frame decoded, then a seek back.
int FuzzFli(const uint8_t* data, size_t size);

}  // namespace orv::preview::fuzz
