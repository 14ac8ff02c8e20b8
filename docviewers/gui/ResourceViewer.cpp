/*
 * Shows the resources of a program file in two panes that talk through their shared document. A
 * row chosen in the tree becomes a selection, which is stored in the document and passed on as the
 * update hint; the picture pane then decodes and draws a picture, or builds an inert copy of a
 * dialog template. The tree has to be made first, because the view factory tells the two panes
 * apart by whether the document already knows its tree. Both panes hold a plain pointer to the
 * document, which OnDocumentGone sets to null.
 */
#include "docviewers/gui/ResourceViewer.h"

#include <new>
#include <stdexcept>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/core/CommandIds.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "imaging/gui/DibDraw.h"
#include "platform/pe/PEResourceFile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::docviewers {

namespace {

constexpr unsigned kDialogCannotBeShownText = 62480;
constexpr unsigned kFileChangedText = 62481;
constexpr unsigned kDamagedText = 62482;
constexpr unsigned kNoResourcesText = 62484;

// Images of the tree: a closed and an open folder, from the desktop theme.
constexpr int kClosedFolderImage = 0;
// Both numbers are positions in the image list, so they must follow the order in which the
// constructor adds the icons.
constexpr int kOpenFolderImage = 1;
constexpr int kPrintCommand = 57607;  // File > Print File...

// The toolkit's id of a program command (menus carry ids of the toolkit's range).
int PrintUiId() {
    return app::ProgramCommandIds().UiId(kPrintCommand, [] { return wxWindow::NewControlId(); });
}

// Carries a resource's number from the model to its row. The control owns it and deletes it with
// the row. Type rows and the blank filler rows have none, which is how Choose tells them from rows
// that name a resource.
class TreeItemData : public wxTreeItemData {
public:
    explicit TreeItemData(uint32_t v) : value(v) {}
    uint32_t value;
};

wxString Utf8(const std::string& s) { return orv::gui::ShownText(s); }

}  // namespace

// ---- the tree ----

CResourceTree::CResourceTree(wxWindow* parent, CResviewerDoc& doc, ResourceViewerOptions options)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_NONE),
      doc_(&doc),
      options_(std::move(options)) {
    const wxSize size(16, 16);
    auto* images = new wxImageList(size.x, size.y, true, 2);
    for (const wxArtID& id : {wxART_FOLDER, wxART_FOLDER_OPEN}) {
        wxBitmap icon = wxArtProvider::GetBitmap(id, wxART_OTHER, size);
        if (!icon.IsOk() || icon.GetSize() != size) {
            // A desktop without the theme's folders: an empty place keeps the rows aligned.
            wxImage blank(size);
            blank.InitAlpha();
            std::fill_n(blank.GetAlpha(), size.x * size.y, 0);
            icon = wxBitmap(blank);
        }
        images->Add(icon);
    }
    // Assigning, unlike SetImageList, hands the list to the control, which deletes it.
    AssignImageList(images);
    doc_->AddView(this);
    doc_->tree = this;
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CResourceTree::OnExpanding, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSING, &CResourceTree::OnCollapsing, this);
    Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
        // Deleting rows can move the selection and raise this event; changing_ keeps such moves
        // from being taken for a choice of the user.
        if (!changing_) Choose(e.GetItem());
    });
    // A click on the item already selected shows it again (a closed look-alike comes back).
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        int flags = 0;
        const wxTreeItemId hit = HitTest(e.GetPosition(), flags);
        // Only the label of the row already selected counts. A click on another row changes the
        // selection and reaches Choose through the handler above, so it would otherwise be shown
        // twice.
        if (hit.IsOk() && hit == GetSelection() && (flags & wxTREE_HITTEST_ONITEMLABEL))
            CallAfter([this, hit] {
                // By the time this runs the control has finished with the click, and the selection
                // may have moved, so it is compared again.
                if (hit == GetSelection()) Choose(hit);
            });
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (options_.focused) options_.focused(this);
    });
    // File > Print File... with the tree first: the picture view prints.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (doc_) doc_->Print();
        },
        PrintUiId());
    Fill();
}

CResourceTree::~CResourceTree() {
    if (doc_) doc_->RemoveView(this);
}

void CResourceTree::OnDocumentGone() {
    doc_ = nullptr;
    model_.Clear();
}

// Builds the tree anew from the document's file: a root row and one row per resource type under
// it, with no names yet. Without a document or an open file it leaves both the control and the
// model empty.
void CResourceTree::Fill() {
    changing_ = true;
    DeleteAllItems();
    changing_ = false;
    if (!doc_ || !doc_->Reader()) {
        model_.Clear();
        return;
    }
    const std::filesystem::path& shown = doc_->displayPath.empty() ? doc_->path : doc_->displayPath;
    model_.Fill(doc_->Reader(), shown.string());
    const ResourceTreeNode* root = model_.Root();
    const wxTreeItemId rootId = AddRoot(Utf8(root->text), kClosedFolderImage, kOpenFolderImage);
    for (const ResourceTreeNode& type : root->children) {
        const wxTreeItemId t = AppendItem(rootId, type.text, kClosedFolderImage, kOpenFolderImage);
        // A blank row gives the type its expand button; without a child the control shows none,
        // and the names could not be asked for. OnExpanding replaces it.
        AppendItem(t, wxString(), kClosedFolderImage, kClosedFolderImage);
    }
    Expand(rootId);
}

// Finds a type row's position among the root's children. Fill adds these rows in the model's
// order, so the position is also the index into the children of the model's root. SIZE_MAX means
// the row is not a type.
size_t CResourceTree::TypeIndex(const wxTreeItemId& item) const {
    size_t index = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(GetRootItem(), cookie); c.IsOk(); c = GetNextChild(GetRootItem(), cookie)) {
        if (c == item) return index;
        ++index;
    }
    return SIZE_MAX;
}

// Runs before the rows open, so the blank filler can be exchanged for the names in time. The names
// come from the model, which must be expanded first, and each row takes its number along for
// Choose.
void CResourceTree::OnExpanding(wxTreeEvent& e) {
    const wxTreeItemId item = e.GetItem();
    if (!item.IsOk() || !GetItemParent(item).IsOk()) return;
    const size_t index = TypeIndex(item);
    if (index == SIZE_MAX) return;
    model_.Expand(index);
    changing_ = true;
    DeleteChildren(item);
    for (const ResourceTreeNode& n : model_.Root()->children[index].children) {
        if (n.placeholder) continue;
        AppendItem(item, Utf8(n.text), kClosedFolderImage, kClosedFolderImage, new TreeItemData(n.data));
    }
    changing_ = false;
}

void CResourceTree::OnCollapsing(wxTreeEvent& e) {
    const wxTreeItemId item = e.GetItem();
    if (!item.IsOk() || !GetItemParent(item).IsOk()) return;
    const size_t index = TypeIndex(item);
    if (index == SIZE_MAX) return;
    model_.Collapse(index);
    // The children go once the collapse is done: the control is still walking them now.
    CallAfter([this, item] {
        // The row may have been opened again before this ran; its names are then in use and stay.
        if (!item.IsOk() || IsExpanded(item)) return;
        changing_ = true;
        DeleteChildren(item);
        AppendItem(item, wxString(), kClosedFolderImage, kClosedFolderImage);
        changing_ = false;
    });
}

// Makes a selection from the parent's text (the type), the row's own text (the name) and its
// number. False for the root, a type row, a blank row or when the document is gone; nothing is
// sent then.
bool CResourceTree::Choose(const wxTreeItemId& item) {
    if (!item.IsOk()) return false;
    const wxTreeItemId parent = GetItemParent(item);
    if (!parent.IsOk()) return false;
    const auto* data = dynamic_cast<TreeItemData*>(GetItemData(item));
    const std::optional<ResourceSelection> s =
        SelectionOfItem(orv::gui::TextFromToolkit(GetItemText(parent)), orv::gui::TextFromToolkit(GetItemText(item)),
                        data ? data->value : 0);
    if (!s || !data || !doc_) return false;
    // The document gets the selection before the views hear of it. The hint points at a local
    // value, so a receiver has to copy it, as CResviewerView::OnUpdate does.
    doc_->SelectResource(*s);
    doc_->UpdateAllViews(this, &*s);
    return true;
}

void CResourceTree::OnUpdate(ResviewerDocView*, const ResourceSelection*) {
    // Filled once; emptied when the document lets its file go.
    if (doc_ && !doc_->Reader()) Fill();
}

// ---- the view ----

CResviewerView::CResviewerView(wxWindow* parent, CResviewerDoc& doc, ResourceViewerOptions options)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxBORDER_NONE),
      doc_(&doc),
      options_(std::move(options)) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetScrollRate(8, 8);
    doc_->AddView(this);
    // The hook captures this view, so the destructor has to take it back before the view goes.
    doc_->printHook = [this] { return PrintView(); };
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (options_.focused) options_.focused(this);
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        SetFocus();
    });
    // File > Print File... prints what the view shows, from either pane of the viewer.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { PrintView(); }, PrintUiId());
    // Printing is offered only while a picture is up: with a dialog template, a damaged or a
    // changed resource result_ is not Ok and the command is disabled.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(doc_ && result_ == PictureResult::Ok); }, PrintUiId());
}

// The look-alike is closed first and in any case: its parent can be the main window, so it could
// outlive the view, and its close handler points back here. The hook and the registration are
// undone only while the document still exists.
CResviewerView::~CResviewerView() {
    EndDialog();
    if (!doc_) return;
    doc_->printHook = nullptr;
    doc_->RemoveView(this);
}

void CResviewerView::OnDocumentGone() {
    doc_ = nullptr;
    EndDialog();
    result_ = PictureResult::Missing;
    bitmap_ = wxBitmap();
}

void CResviewerView::EndDialog() {
    if (!dialog_) return;
    wxDialog* d = dialog_;
    dialog_ = nullptr;
    d->Destroy();
}

// Three cases: the file was let go, and what is shown is cleared; no hint, and nothing changes; a
// hint, and the selection is copied and shown. An earlier look-alike closes before the new
// selection appears, so at most one is open.
void CResviewerView::OnUpdate(ResviewerDocView*, const ResourceSelection* hint) {
    if (!doc_) return;
    if (!doc_->Reader()) {
        selected_ = {};
        picture_ = {};
        bitmap_ = wxBitmap();
        result_ = PictureResult::Missing;
        EndDialog();
        SetVirtualSize(0, 0);
        Refresh();
        return;
    }
    if (!hint) return;
    selected_ = *hint;
    EndDialog();
    if (selected_.type == plat::pe::kResDialog) {
        picture_ = {};
        bitmap_ = wxBitmap();
        result_ = PictureResult::Missing;
        SetVirtualSize(0, 0);
        Refresh();
        ShowDialog();
        return;
    }
    LoadPicture();
    Refresh();
}

namespace {

// A decoded resource picture as the screen draws it.
wxBitmap PictureBitmap(const ResourcePicture& picture) {
    if (picture.type == plat::pe::kResBitmap) return img::DibToBitmap(picture.dib);
    const preview::RgbaImage& p = picture.rgba;
    if (p.width <= 0 || p.height <= 0) return wxBitmap();
    wxImage image(p.width, p.height);
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    // The toolkit keeps colour and opacity in separate arrays. Pixel 1, for example, is bytes 4 to
    // 7 of the source: the first three go to rgb[3] to rgb[5], the last to alpha[1].
    for (size_t i = 0, n = size_t(p.width) * size_t(p.height); i < n; ++i) {
        rgb[3 * i] = p.pixels[4 * i];
        rgb[3 * i + 1] = p.pixels[4 * i + 1];
        rgb[3 * i + 2] = p.pixels[4 * i + 2];
        alpha[i] = p.pixels[4 * i + 3];
    }
    return wxBitmap(image);
}

}  // namespace

// Decodes selected_ and settles result_ and bitmap_ together: after it, Ok means there is a valid
// bitmap to draw. OnUpdate has checked that Reader() is not null.
void CResviewerView::LoadPicture() {
    bitmap_ = wxBitmap();
    try {
        result_ = LoadSelectedPicture(*doc_->Reader(), selected_, picture_);
    } catch (const std::bad_alloc&) {
        result_ = PictureResult::Damaged;  // a damaged resource asks for more than there is
    } catch (const std::length_error&) {
        result_ = PictureResult::Damaged;
    }
    if (result_ == PictureResult::Ok) {
        bitmap_ = PictureBitmap(picture_);
        if (!bitmap_.IsOk()) result_ = PictureResult::Damaged;
    }
    SetVirtualSize(bitmap_.IsOk() ? bitmap_.GetSize() : wxSize(0, 0));
}

void CResviewerView::OnDraw(wxDC& dc) {
    if (!doc_ || !doc_->Reader()) return;
    if (!doc_->Reader()->HasResources()) {
        // A damaged program file (or another kind of file) shows an empty tree: the view says why.
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText(Utf8(LoadResourceText(kNoResourcesText)), 4, 4);
        return;
    }
    switch (result_) {
    case PictureResult::Ok:
        if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 0, true);
        break;
    case PictureResult::Changed:
    case PictureResult::Damaged: {
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText(Utf8(LoadResourceText(result_ == PictureResult::Changed ? kFileChangedText : kDamagedText)), 4, 4);
        break;
    }
    case PictureResult::Missing: break;
    }
}

// Opens the chosen dialog template as a window of its own. A resource that cannot be found ends it
// quietly; one that cannot be parsed or shown gives a notice.
void CResviewerView::ShowDialog() {
    const plat::pe::PEResourceFile* file = doc_ ? doc_->Reader() : nullptr;
    std::unique_ptr<plat::pe::ResourceItem> item = file ? FindSelectedResource(*file, selected_) : nullptr;
    if (!item) return;
    const std::span<const uint8_t> data = item->Data();
    // Empty data from a file that reports a change is shown as that change, not as a bad template.
    // OnUpdate has already set the result to Missing, hence the new result and a second repaint.
    if (data.empty() && file->Changed()) {
        result_ = PictureResult::Changed;
        Refresh();
        return;
    }
    std::optional<DialogTemplate> t = ParseDialogTemplate(data);
    wxWindow* parent = options_.mainWindow ? options_.mainWindow() : nullptr;
    if (!parent) parent = wxGetTopLevelParent(this);
    // Static icons and bitmaps show the pictures of this file they name.
    auto picture = [file](const DialogItemTemplate& control) {
        // The file pointer is borrowed: the callback is used only while CreateDialogLookalike
        // runs, not by the finished window.
        ResourcePicture p;
        return LoadStaticControlPicture(*file, control, p) == PictureResult::Ok ? PictureBitmap(p) : wxBitmap();
    };
    wxDialog* d = t ? CreateDialogLookalike(parent, *t, picture) : nullptr;
    if (!d) {
        GetNotifier().Show(NoticeKind::Information, LoadResourceText(kDialogCannotBeShownText));
        return;
    }
    dialog_ = d;
    // Closed by its own close box or Escape: it goes, and the view forgets it.
    d->Bind(wxEVT_CLOSE_WINDOW, [this, d](wxCloseEvent&) {
        // By now another look-alike may have taken its place, and that one must not be forgotten.
        if (dialog_ == d) dialog_ = nullptr;
        d->Destroy();
    });
    d->Show();
}

namespace {

// One page with the view's picture. It borrows the view and lives on the stack of PrintView for
// the length of the job.
class ResourcePrintout : public wxPrintout {
public:
    explicit ResourcePrintout(CResviewerView* view) : wxPrintout(view->GetParent()->GetLabel()), view_(view) {}
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override { *minPage = *maxPage = *from = *to = 1; }
    bool OnPrintPage(int) override {
        wxDC* dc = GetDC();
        if (!dc) return false;
        // The picture at the size it has on the screen.
        MapScreenSizeToPage();
        view_->OnDraw(*dc);
        return true;
    }

private:
    CResviewerView* view_;
};

}  // namespace

bool CResviewerView::PrintView() {
    wxPrinter printer;
    ResourcePrintout printout(this);
    return printer.Print(this, &printout, true);
}

// ---- the look-alike ----

wxDialog* CreateDialogLookalike(wxWindow* parent, const DialogTemplate& t,
                                const std::function<wxBitmap(const DialogItemTemplate&)>& picture) {
    if (!DialogCanBeShown(t)) return nullptr;
    // In Windows the caption style is two bits, border and dialog frame, so the whole mask is
    // compared: a border alone does not make a title bar.
    const bool caption = (t.style & kWsCaption) == kWsCaption;
    auto* d = new wxDialog(parent, wxID_ANY, Utf8(t.caption), wxDefaultPosition, wxDefaultSize,
                           caption ? (wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) : wxBORDER_SIMPLE);
    // Dialog units come from the template's font: a quarter of its average character width
    // across, an eighth of its height down.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (t.hasFont && t.pointSize > 0 && t.pointSize < 200) {
        font = wxFont(wxFontInfo(t.pointSize)
                          .FaceName(Utf8(t.face))
                          .Italic(t.italic)
                          .Weight(t.weight ? std::clamp(int(t.weight), 100, 900) : wxFONTWEIGHT_NORMAL));
        if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    }
    d->SetFont(font);
    int alphabet = 0, charHeight = 0;
    {
        wxClientDC dc(d);
        dc.SetFont(font);
        dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &alphabet, &charHeight);
    }
    // Average width of the 52 letters, rounded to the nearest pixel: 390 pixels give 390 / 26 =
    // 15, and (15 + 1) / 2 = 8. At least 1, or all controls would fall on one spot.
    const int baseX = std::max(1, (alphabet / 26 + 1) / 2);
    const int baseY = std::max(1, charHeight);
    // With baseX 8 and baseY 16 a button of 50 by 14 units becomes 50 * 8 / 4 = 100 by 14 * 16 / 8
    // = 28 pixels.
    auto px = [&](int du, bool across) { return across ? du * baseX / 4 : du * baseY / 8; };
    auto* panel = new wxPanel(d);
    for (const DialogItemTemplate& item : t.items) {
        const wxPoint at(px(item.x, true), px(item.y, false));
        const wxSize size(std::max(1, px(item.cx, true)), std::max(1, px(item.cy, false)));
        const wxString text = item.title.isOrdinal ? wxString() : Utf8(item.title.text);
        wxWindow* w = nullptr;
        switch (ControlKindOf(item)) {
        case DialogControlKind::PushButton: w = new wxButton(panel, wxID_ANY, text, at, size); break;
        case DialogControlKind::DefaultPushButton: {
            auto* b = new wxButton(panel, wxID_ANY, text, at, size);
            b->SetDefault();
            w = b;
            break;
        }
        // Check and radio buttons keep the toolkit's own height at least: a template's 10 units
        // are fewer pixels than the toolkit draws the box in.
        case DialogControlKind::CheckBox: w = new wxCheckBox(panel, wxID_ANY, text, at, wxSize(size.x, -1)); break;
        case DialogControlKind::RadioButton:
            w = new wxRadioButton(panel, wxID_ANY, text, at, wxSize(size.x, -1));
            break;
        case DialogControlKind::GroupBox: w = new wxStaticBox(panel, wxID_ANY, text, at, size); break;
        case DialogControlKind::Edit:
            w = new wxTextCtrl(panel, wxID_ANY, text, at, size, (item.style & 0x4) ? wxTE_MULTILINE : 0);
            break;
        case DialogControlKind::StaticText: {
            // The low five bits of a static control's style are one number, not separate flags; 1
            // is centred, 2 right-aligned, and the rest are shown left-aligned.
            const uint32_t align = item.style & 0x1F;
            const long style = align == 1 ? wxALIGN_CENTRE_HORIZONTAL : align == 2 ? wxALIGN_RIGHT : wxALIGN_LEFT;
            w = new wxStaticText(panel, wxID_ANY, text, at, size, style | wxST_NO_AUTORESIZE);
            break;
        }
        case DialogControlKind::StaticIcon: {
            // At the picture's own size, as the system shows them; a framed box when the file
            // does not hold it.
            const wxBitmap bitmap = picture ? picture(item) : wxBitmap();
            if (bitmap.IsOk())
                w = new wxStaticBitmap(panel, wxID_ANY, bitmap, at, bitmap.GetSize());
            else
                w = new wxPanel(panel, wxID_ANY, at, size, wxBORDER_SIMPLE);
            break;
        }
        case DialogControlKind::StaticFrame: w = new wxPanel(panel, wxID_ANY, at, size, wxBORDER_SIMPLE); break;
        case DialogControlKind::ListBox: w = new wxListBox(panel, wxID_ANY, at, size); break;
        case DialogControlKind::ComboBox:
            // The template's height counts the open list; the closed box keeps its own.
            w = new wxComboBox(panel, wxID_ANY, text, at, wxSize(size.x, -1));
            break;
        case DialogControlKind::ScrollBar:
            w = new wxScrollBar(panel, wxID_ANY, at, size, (item.style & 1) ? wxSB_VERTICAL : wxSB_HORIZONTAL);
            break;
        case DialogControlKind::CommonControl: {
            auto* box = new wxPanel(panel, wxID_ANY, at, size, wxBORDER_SIMPLE);
            new wxStaticText(box, wxID_ANY, Utf8(ControlClassName(item.windowClass)), wxPoint(2, 2));
            w = box;
            break;
        }
        case DialogControlKind::Unknown: break;
        }
        if (!w) continue;
        if (item.style & kWsDisabled) w->Disable();
        if (!(item.style & kWsVisible)) w->Hide();
    }
    // The template's size is that of the inside, without title bar and border. The panel is sized
    // to match, and centring comes last because it needs the final size.
    d->SetClientSize(px(t.cx, true), px(t.cy, false));
    panel->SetSize(d->GetClientSize());
    d->CentreOnParent();
    return d;
}

// ---- the kind ----

namespace {

// Gives the frame the window as void*. The pointer is made from a wxWindow*, so the receiver has
// to cast it back to exactly that type.
class ResourceViewerView : public app::ViewerView {
public:
    explicit ResourceViewerView(wxWindow* w) : window_(w) {}
    void* Window() override { return window_; }

private:
    wxWindow* window_;  // owned by its parent window
};

}  // namespace

void RegisterResourceViewer(app::ViewerRegistry& registry, ResourceViewerOptions options) {
    auto& entry = registry[app::ViewerKind::Resource];
    entry.makeDocument = []() -> std::unique_ptr<app::ViewerDocument> { return std::make_unique<CResviewerDoc>(); };
    entry.makeView = [options](app::ViewerDocument& doc, void* parent) -> std::unique_ptr<app::ViewerView> {
        auto* res = dynamic_cast<CResviewerDoc*>(&doc);
        if (!res) return nullptr;
        auto* p = static_cast<wxWindow*>(parent);
        // The frame asks twice: the tree first, then the view beside it.
        if (!res->tree) return std::make_unique<ResourceViewerView>(new CResourceTree(p, *res, options));
        return std::make_unique<ResourceViewerView>(new CResviewerView(p, *res, options));
    };
}

}  // namespace orv::docviewers
