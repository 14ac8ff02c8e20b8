// What the batch file dialogs share: their resources, texts and the file-list columns.
#pragma once

#include <wx/string.h>

#include <memory>
#include <string>

class wxListCtrl;
class wxWindow;

namespace orv::batch::gui {

void InitBatchFilesResources();
// A string-table text.
wxString Text(unsigned id);
wxString FromBytes(const std::string& text);  // UTF-8, or the bytes as Latin-1 when not valid
void AddColumns(wxListCtrl& list, std::initializer_list<unsigned> headers);
// Columns as wide as their header plus 8 pixels, or their widest entry plus 16.
void FitColumns(wxListCtrl& list, std::initializer_list<int> columns);

// The small icons of a list's rows, by the type their file names give.
class RowIcons {
public:
    RowIcons();
    ~RowIcons();
    void Attach(wxListCtrl& list);
    void Set(wxListCtrl& list, long row, const std::string& fileName);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::batch::gui
