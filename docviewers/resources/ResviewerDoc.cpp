/*
 * Owns the resource reader, remembers the chosen resource and passes changes on to the registered
 * views. Open drops the old reader through DeleteContents, which sends the views a null hint, and
 * then makes the new reader without a further update. SelectResource only stores the choice and
 * notifies nobody.
 */
#include "docviewers/resources/ResviewerDoc.h"

#include <algorithm>

#include "platform/pe/PEResourceFile.h"

namespace orv::docviewers {

CResviewerDoc::CResviewerDoc() = default;
CResviewerDoc::~CResviewerDoc() {
    // The list is emptied before the calls, so a view that calls RemoveView from OnDocumentGone
    // cannot disturb this loop.
    const std::vector<ResviewerDocView*> views = views_;
    views_.clear();
    tree = nullptr;
    for (ResviewerDocView* v : views) v->OnDocumentGone();
}

bool CResviewerDoc::Open(const std::filesystem::path& file) {
    DeleteContents();
    path = file;
    reader_ = std::make_unique<plat::pe::PEResourceFile>(file);
    return true;
}

void CResviewerDoc::DeleteContents() {
    if (!reader_) return;
    // Reset before the update, so views that ask for Reader() in OnUpdate get null.
    reader_.reset();
    UpdateAllViews(nullptr, nullptr);
}

void CResviewerDoc::SelectResource(const ResourceSelection& selection) {
    selection_.type = selection.type;
    selection_.id = selection.id;
    // A nonzero id wins over the name, which is then stored empty.
    selection_.name = selection.id == 0 ? selection.name : std::string();
}

void CResviewerDoc::AddView(ResviewerDocView* view) {
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CResviewerDoc::RemoveView(ResviewerDocView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    if (tree == view) tree = nullptr;
}

void CResviewerDoc::UpdateAllViews(ResviewerDocView* sender, const ResourceSelection* hint) {
    // A view may go while it is told; the list is copied first.
    const std::vector<ResviewerDocView*> views = views_;
    for (ResviewerDocView* v : views)
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) v->OnUpdate(sender, hint);
}

}  // namespace orv::docviewers
