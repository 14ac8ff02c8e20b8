/*
 * Supplies the batch dialogs with their XRC resources, string-table texts, column widths and row
 * icons. The resources have to be initialised before a dialog loads its layout, and RowIcons::Set
 * does nothing until Attach has given the list an image list.
 */
#include "batch/files/gui/GuiSupport.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <mutex>

#include "common/ResourceText.h"
#include "filelist/gui/ListIcons.h"
#include "platform/shell/ContentTypes.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitBatchFilesXmlResource();  // made by wxrc from resources/Orvix/batchfiles.xrc

namespace orv::batch::gui {

void InitBatchFilesResources() {
    // Several dialogs call this; a second pass would register the handlers and resources again.
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitBatchFilesXmlResource();
    });
}

wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

wxString FromBytes(const std::string& text) { return orv::gui::ShownText(text); }

void AddColumns(wxListCtrl& list, std::initializer_list<unsigned> headers) {
    int column = 0;
    for (unsigned id : headers) {
        const wxString header = Text(id);
        list.InsertColumn(column, header);
        list.SetColumnWidth(column, list.GetTextExtent(header).GetWidth() + 8);
        ++column;
    }
}

void FitColumns(wxListCtrl& list, std::initializer_list<int> columns) {
    for (int column : columns) {
        wxListItem info;
        info.SetMask(wxLIST_MASK_TEXT);
        list.GetColumn(column, info);
        int width = list.GetTextExtent(info.GetText()).GetWidth() + 8;
        // Measuring stops after 2000 rows to bound the time on long lists, so a wider entry
        // further down is not counted.
        const long rows = std::min<long>(list.GetItemCount(), 2000);
        for (long row = 0; row < rows; ++row)
            width = std::max(width, list.GetTextExtent(list.GetItemText(row, column)).GetWidth());
        // With a 40-pixel header and a widest entry of 100, the column gets max(48, 100) + 16 =
        // 116 pixels; without rows it gets 64.
        list.SetColumnWidth(column, width + 16);
    }
}

struct RowIcons::Impl {
    CListIcons icons;
    wxImageList* images = nullptr;  // owned by the list
};

RowIcons::RowIcons() : impl_(std::make_unique<Impl>()) {}
RowIcons::~RowIcons() = default;

void RowIcons::Attach(wxListCtrl& list) {
    impl_->images = new wxImageList(16, 16, true);
    list.AssignImageList(impl_->images, wxIMAGE_LIST_SMALL);
}

void RowIcons::Set(wxListCtrl& list, long row, const std::string& fileName) {
    if (!impl_->images) return;
    const int index = plat::shell::IconIndexForName(fileName, false);
    // The image list is extended for this index before the row refers to it.
    impl_->icons.Extend(*impl_->images, index, 16);
    list.SetItemImage(row, index);
}

}  // namespace orv::batch::gui
