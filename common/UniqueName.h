// Free names for files that must not replace an existing one: "photo (2).jpg" beside
// "photo.jpg", made from a template with "%f" for the name and "%n" for the copy number.
#pragma once

#include <string>

namespace orv {

// A free name for `path` made with `templ` ("%f (%n)" by default, also for a template without
// exactly one "%f" and one "%n"): the path itself when nothing exists there (lstat: a dangling
// link or an unreadable file exists), else the first "<folder>/<expanded template>.<ext>" that
// is free. Local paths on this system use "/".
std::string MakeUniqueNameFromTemplate(const std::string& path, const std::string& templ);

}  // namespace orv
