/*
 * Answers a theme request from the version class alone: 5 gives 0, 6 gives the failure code.
 */
#include "app/core/UxTheme.h"

namespace orv::app {

int32_t CUxTheme::SetWindowTheme(void* window, std::u16string_view subAppName, std::u16string_view subIdList,
                                 int versionClass) const {
    (void)window;
    (void)subAppName;
    (void)subIdList;
    if (versionClass < 6) return 0;
    return kUxThemeFail;
}

}  // namespace orv::app
