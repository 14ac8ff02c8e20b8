// What the floating photo-information window does on each idle pass: it follows the active
// picture window and reads a file's information only when the file shown changes.
#pragma once

#include <filesystem>
#include <optional>

namespace photo {

class PhotoInfoFollow {
public:
    enum class Action { None, Clear, Show };

    // `active`: the path of the active picture document, or nullopt when no picture window is
    // active. Show: the caller reads and shows ShownPath()'s information.
    Action OnIdle(bool visible, const std::optional<std::filesystem::path>& active);
    // The window was opened on a document: its information is shown now.
    void ShowFor(const std::filesystem::path& path) { shown_ = path; }
    const std::filesystem::path& ShownPath() const { return shown_; }

private:
    std::filesystem::path shown_;
};

}  // namespace photo
