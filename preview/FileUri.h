// The file: URI of a local path, as the HTML view hands it to the page renderer.
#pragma once

#include <filesystem>
#include <string>

namespace orv::preview {

// "file://" and the path's bytes, every byte outside the unreserved set and "/" percent-encoded
// (so spaces, "#", "?", "%" and bytes that are not UTF-8 survive the trip through a URL).
std::string FileUriOf(const std::filesystem::path& path);

}  // namespace orv::preview
