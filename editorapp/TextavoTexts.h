// The editor program's own string table (resources/Textavo/*.tsv), beside the shared one.
#pragma once

#include "common/ResourceText.h"

const res::StringTable& TextavoStringTable();
