// Older word-processor documents (Word in its binary formats, Windows Write, WordPerfect, Works,
// Ami Pro) in the RTF viewer's window: their text, imported as the word processor imports it,
// shown read-only. Other files of the RTF kind keep the view the kind had before.
#pragma once

#include <cstdint>
#include <filesystem>

#include "app/core/Viewers.h"

namespace orv::docviewers {

// Wraps the document and view factories of ViewerKind::Rtf; register after the kind's others.
void RegisterDocumentTextViewer(orv::app::ViewerRegistry& registry);

// The document code (301-305) the open dispatcher may send to the RTF viewer for a file, 0 for
// none. A compound file counts only under a name of its own kind (".doc", ".dot", ".wps",
// ".wpd"): workbooks and slide shows are compound files too.
uint16_t DocumentCodeForViewer(const std::filesystem::path& path);

}  // namespace orv::docviewers
