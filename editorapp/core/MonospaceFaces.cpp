/*
 * Lists fontconfig's monospaced faces into a map from family name to an outline flag; the map puts
 * the names in byte order and folds repeats together, and a fontconfig object that cannot be made
 * leaves the list empty.
 */
#include "editorapp/core/MonospaceFaces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

namespace orv::textavo {

std::vector<MonospaceFace> ListMonospaceFaces() {
    std::map<std::string, bool> families;
    // A configuration of our own, freed after: the library's default one lives until the end.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    if (pattern && objects) {
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
        if (FcFontSet* set = FcFontList(config, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* family = nullptr;
                // Index 0 is the family's first name; a face without one is skipped, since the
                // name is the map key.
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
                FcBool scalable = FcFalse;
                FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
                bool& entry = families[reinterpret_cast<const char*>(family)];
                // A family can come back more than once: false then true gives true, and a later
                // false does not clear it.
                entry = entry || scalable == FcTrue;
            }
            FcFontSetDestroy(set);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    std::vector<MonospaceFace> out;
    for (const auto& [family, scalable] : families) out.push_back({family, scalable});
    return out;
}

}  // namespace orv::textavo
