#include "common/CaptionMarker.h"

namespace orv {

std::string MainCaptionWithMarker(const std::string& caption, bool modified) {
    const bool marked = caption.rfind("* ", 0) == 0;
    if (modified) return marked ? caption : "* " + caption;
    return marked ? caption.substr(2) : caption;
}

std::string ChildCaptionWithMarker(const std::string& caption, bool modified) {
    const bool marked = caption.size() >= 2 && caption.compare(caption.size() - 2, 2, " *") == 0;
    if (modified) return marked ? caption : caption + " *";
    return marked ? caption.substr(0, caption.size() - 2) : caption;
}

}  // namespace orv
