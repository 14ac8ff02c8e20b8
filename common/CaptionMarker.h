// The change mark of a modified document's captions: "* " before the main window's caption,
// " *" after a document window's (its tab), for every kind of document alike.
#pragma once

#include <string>

namespace orv {

std::string MainCaptionWithMarker(const std::string& caption, bool modified);
std::string ChildCaptionWithMarker(const std::string& caption, bool modified);

}  // namespace orv
