// The visual-styles binding. GTK themes every control by itself, so there is no library to
// load: the layer answers "none" and keeps one call site for the panes that ask for the
// explorer look of their lists and trees.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv::app {

inline constexpr int32_t kUxThemeFail = static_cast<int32_t>(0x80004005u);  // E_FAIL

class CUxTheme {
public:
    bool IsLoaded() const { return false; }
    // Success without doing anything below version class 6 (never on Linux: see
    // kWindowsVersionClass); else the fallback's E_FAIL, as for a missing library.
    int32_t SetWindowTheme(void* window, std::u16string_view subAppName, std::u16string_view subIdList,
                           int versionClass) const;
};

// The version class that callers of the old start-up test read; a modern desktop.
inline constexpr int kWindowsVersionClass = 6;

// The panes' one call for the explorer look; nothing to do on GTK.
inline void ApplyExplorerLook(void* window) { (void)window; }

}  // namespace orv::app
