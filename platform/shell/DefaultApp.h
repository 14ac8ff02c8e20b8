#pragma once
// The desktop's default application for a file (its "Open With" choice), through GIO.
#include <filesystem>
#include <string>

namespace plat::shell {

// Starts the default application of the file's content type with the file (as a URI, no shell
// involved). False, with GIO's reason in `error`, when there is none or it cannot start.
bool LaunchDefaultApp(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace plat::shell
