// The resource viewer's readers over arbitrary bytes: the bytes as a program file walked the way
// the tree and the view walk it (every picture decoded, every dialog template parsed), and the
// same bytes as a bare template and a bare DIB.
#include <vector>

#include "docviewers/resources/DialogTemplate.h"
#include "docviewers/resources/ResourcePicture.h"
#include "docviewers/resources/ResourceTreeModel.h"
#include "platform/pe/PEResourceFile.h"
#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"

namespace orv::doc::fuzz {

int FuzzResourceViewer(const uint8_t* data, size_t size) {
    using namespace orv::docviewers;
    const std::span<const uint8_t> bytes(data, size);
    plat::pe::PEResourceFile file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ResourceTreeModel model;
    model.Fill(&file, "f");
    for (size_t i = 0; i < model.Root()->children.size(); ++i) {
        model.Expand(i);
        const ResourceTreeNode& type = model.Root()->children[i];
        for (const ResourceTreeNode& n : type.children) {
            std::optional<ResourceSelection> s = SelectionOfItem(type.text, n.text, n.data);
            if (!s) continue;
            ResourcePicture picture;
            if (s->type == plat::pe::kResDialog) {
                if (auto item = FindSelectedResource(file, *s))
                    if (auto t = ParseDialogTemplate(item->Data())) {
                        DialogCanBeShown(*t);
                        // The pictures its static icons and bitmaps name.
                        for (const DialogItemTemplate& control : t->items)
                            LoadStaticControlPicture(file, control, picture);
                    }
            } else {
                LoadSelectedPicture(file, *s, picture);
            }
        }
        model.Collapse(i);
    }
    if (auto t = ParseDialogTemplate(bytes)) DialogCanBeShown(*t);
    ResourcePicture picture;
    for (uint16_t type : {plat::pe::kResBitmap, plat::pe::kResIcon, plat::pe::kResCursor})
        DecodeResourcePicture(type, bytes, picture);
    return 0;
}

}  // namespace orv::doc::fuzz
