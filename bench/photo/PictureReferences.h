// Starts the in-process references of the picture benchmarks once: MagickWand with one thread
// (under the project's own policy: the system one caps memory below two 24-MP pictures) and
// libvips with concurrency 1 and no operation cache.
#pragma once

#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <cstdlib>

namespace orv::bench {

inline void InitPictureReferences() {
    static bool done = [] {
        setenv("MAGICK_CONFIGURE_PATH", ORV_SOURCE_DIR "/tools/magick", 0);
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        VIPS_INIT("orv_bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)done;
}

}  // namespace orv::bench
