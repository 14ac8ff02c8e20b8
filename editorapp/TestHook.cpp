/*
 * Appends one line per call to the file an environment variable names, and does nothing without
 * one.
 */
#include "editorapp/TestHook.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace orv::textavo {

void TestHook(const std::string& line) {
    const char* file = std::getenv("TEXTAVO_TEST_HOOK_FILE");
    if (!file || !*file) return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Joined first, so text and newline go out in one write.
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace orv::textavo
