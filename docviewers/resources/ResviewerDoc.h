// The resource viewer's document: a program file's resource directory (read, not mapped: see
// PEResourceFile) and the resource chosen in the tree. Its views (the tree and the picture view)
// register themselves and hear of a new selection through OnUpdate.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Viewers.h"
#include "docviewers/resources/ResourceTreeModel.h"

namespace plat::pe {
class PEResourceFile;
}

namespace orv::docviewers {

class CResviewerDoc;

// A view of the document.
class ResviewerDocView {
public:
    virtual ~ResviewerDocView() = default;
    // `hint` is the new selection, or null when the document's contents changed.
    virtual void OnUpdate(ResviewerDocView* sender, const ResourceSelection* hint) = 0;
    // The document is going before the view (its frame deletes it before its windows).
    virtual void OnDocumentGone() = 0;
};

class CResviewerDoc : public app::ViewerDocument {
public:
    CResviewerDoc();
    ~CResviewerDoc() override;

    app::ViewerKind Kind() const override { return app::ViewerKind::Resource; }
    // Opens the file's resource directory; true also when it has no usable resources (the
    // tree then shows the root alone).
    bool Open(const std::filesystem::path& file) override;
    bool CanPrint() const override { return true; }
    bool Print() override { return printHook ? printHook() : false; }
    // The view's printing (the frame's Print reaches it through Print()).
    std::function<bool()> printHook;

    // The reader, or null while nothing is open.
    plat::pe::PEResourceFile* Reader() const { return reader_.get(); }
    void DeleteContents();

    void SelectResource(const ResourceSelection& selection);
    const ResourceSelection& Selection() const { return selection_; }

    void AddView(ResviewerDocView* view);
    void RemoveView(ResviewerDocView* view);
    const std::vector<ResviewerDocView*>& Views() const { return views_; }
    void UpdateAllViews(ResviewerDocView* sender, const ResourceSelection* hint);

    // The tree view of the document, once made (the frame makes the tree first, then the view).
    ResviewerDocView* tree = nullptr;

private:
    std::unique_ptr<plat::pe::PEResourceFile> reader_;
    ResourceSelection selection_;
    std::vector<ResviewerDocView*> views_;
};

}  // namespace orv::docviewers
