// The program's help book: HTML pages beside the program (help/<topic>.html, help/index.html),
// opened in the desktop's browser. A dialog's Help button shows its topic's page, else the
// book's index; a missing book is said in a message.
#pragma once

#include <filesystem>
#include <functional>

class wxWindow;

namespace orv {

// The page of a topic under `helpFolder`: <topic>.html when it exists, else index.html when that
// exists, else empty.
std::filesystem::path HelpPageFor(const std::filesystem::path& helpFolder, int topic);

// Shows the page of a topic from the help folder beside the program; with no help book, says so
// in a message over `parent`.
void ShowHelpTopic(wxWindow* parent, int topic);

// Tests: what ShowHelpTopic opens a page with (default: the desktop's browser); empty restores it.
void SetHelpOpenerForTest(std::function<void(const std::filesystem::path&)> opener);

}  // namespace orv
