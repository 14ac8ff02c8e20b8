/*
 * Builds a frame of label and value rows, either for one item or as a summary of several. The
 * static Show functions read the item or the summary first and create a window only when there is
 * something to show. The constructors lay out the rows, which also picks out the text that holds
 * the size, and then start a thread where the size needs counting. Its result comes back to the UI
 * thread through CallAfter, and the destructor stops and joins the thread.
 */
#include "filelist/gui/PropertiesWindow.h"

#include <ctime>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/ByteSizeText.h"
#include "filelist/ItemProperties.h"
#include "platform/shell/ContentTypes.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {

// A zero time gives an empty value, so its row stays blank instead of showing a date in 1970.
std::string TimeText(int64_t t) {
    if (t == 0) return {};
    const time_t when = static_cast<time_t>(t);
    struct tm local {};
    localtime_r(&when, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%x %X", &local);
    return buf;
}

// The exact count follows the formatted size, so 2048 ends in "(2048 bytes)".
std::string BytesText(uint64_t bytes) { return FormatByteSize(bytes) + " (" + std::to_string(bytes) + " bytes)"; }

}  // namespace

CPropertiesWindow* CPropertiesWindow::Show(wxWindow* parent, const std::string& path) {
    if (!ReadItemProperties(path)) return nullptr;
    auto* window = new CPropertiesWindow(parent, path);
    // The static Show functions hide the inherited one, so the base class has to be named.
    window->wxFrame::Show();
    return window;
}

CPropertiesWindow::CPropertiesWindow(wxWindow* parent, const std::string& path)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxMAXIMIZE_BOX | wxMINIMIZE_BOX) | wxFRAME_FLOAT_ON_PARENT) {
    const ItemProperties p = *ReadItemProperties(path);
    SetTitle(orv::gui::ShownText(p.name) + " Properties");
    std::vector<std::pair<std::string, std::string>> rows{
        {"Name:", p.name},
        {"Kind:", plat::shell::ContentTypeDescription(plat::shell::ContentTypeForName(p.name, p.isFolder))},
        {"Place:", p.place}};
    if (!p.linkTarget.empty()) rows.emplace_back("Link target:", p.linkTarget);
    // Taken just before the size row is added, so it is that row's index: 3 without a link target,
    // 4 with one.
    const size_t sizeRow = rows.size();
    rows.emplace_back("Size:", p.isFolder ? std::string("counting...") : BytesText(p.size));
    rows.emplace_back("Modified:", TimeText(p.modified));
    rows.emplace_back("Accessed:", TimeText(p.accessed));
    rows.emplace_back("Changed:", TimeText(p.changed));
    rows.emplace_back("Owner:", p.owner + " (" + p.group + ")");
    rows.emplace_back("Permissions:", p.permissions);
    // LayOut sets size_, so it has to run before a worker that will write to that text is started.
    LayOut(parent, rows, sizeRow);

    // The folder's size comes from a worker.
    if (p.isFolder) CountOnWorker([path](const std::atomic<bool>& stop) { return CountFolder(path, stop); });
}

CPropertiesWindow* CPropertiesWindow::Show(wxWindow* parent, const std::vector<std::string>& paths) {
    if (paths.size() == 1) return Show(parent, paths.front());
    // A summary without items opens no window, and the caller gets null.
    if (SummarizeItems(paths).items == 0) return nullptr;
    auto* window = new CPropertiesWindow(parent, paths);
    window->wxFrame::Show();
    return window;
}

CPropertiesWindow::CPropertiesWindow(wxWindow* parent, const std::vector<std::string>& paths)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxMAXIMIZE_BOX | wxMINIMIZE_BOX) | wxFRAME_FLOAT_ON_PARENT) {
    const ItemsSummary summary = SummarizeItems(paths);
    const std::string count = std::to_string(summary.items) + " items";
    SetTitle(orv::gui::ToolkitText(count) + " Properties");
    // The last argument is the index of the size row: Items is 0, Place 1, Size 2.
    LayOut(parent,
           {{"Items:",
             count + " (" + std::to_string(summary.files) + " files, " + std::to_string(summary.folders) + " folders)"},
            {"Place:", summary.place.empty() ? std::string("several folders") : summary.place},
            {"Size:", "counting..."}},
           2);
    // Every item's size, and what their folders hold, come from a worker.
    CountOnWorker([paths](const std::atomic<bool>& stop) { return CountItems(paths, stop); });
}

void CPropertiesWindow::LayOut(wxWindow* parent, const std::vector<std::pair<std::string, std::string>>& rows,
                               size_t sizeRow) {
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(2, 6, 12);
    for (size_t i = 0; i < rows.size(); ++i) {
        grid->Add(new wxStaticText(panel, wxID_ANY, orv::gui::ShownText(rows[i].first)));
        auto* text = new wxStaticText(panel, wxID_ANY, orv::gui::ShownText(rows[i].second));
        grid->Add(text);
        // The one value text that changes later; CountOnWorker and SizeText reach it through
        // size_.
        if (i == sizeRow) size_ = text;
    }
    auto* close = new wxButton(panel, wxID_CLOSE);
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxALL | wxEXPAND, 12);
    sizer->Add(close, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
    panel->SetSizer(sizer);
    // Fits the frame to the panel's content and makes that its smallest size.
    sizer->SetSizeHints(this);
    if (parent) CentreOnParent();
}

// The count runs on the thread with its own copy of the callable and a share of the stop flag. It
// must not touch widgets; only the function given to CallAfter does.
template <typename Count>
void CPropertiesWindow::CountOnWorker(Count count) {
    // Closing the window stops the worker and waits for it.
    counter_ = std::thread([this, count = std::move(count), stop = stop_] {
        const FolderTally t = count(*stop);
        // A stopped count may be partial, and the window is closing, so nothing is posted.
        if (stop->load()) return;
        const std::string text =
            BytesText(t.bytes) + ", " + std::to_string(t.files) + " files, " + std::to_string(t.folders) + " folders";
        // Using this later is sound because the destructor joins the thread before the base class
        // goes, and wxEvtHandler discards its pending events when it is destroyed.
        CallAfter([this, text] {
            size_->SetLabel(orv::gui::ToolkitText(text));
            Layout();
            Fit();
        });
    });
}

// The flag is set before the join, otherwise closing would wait for the whole count. For a single
// plain file no thread was started, and joinable is false.
CPropertiesWindow::~CPropertiesWindow() {
    stop_->store(true);
    if (counter_.joinable()) counter_.join();
}

std::string CPropertiesWindow::SizeText() const { return orv::gui::TextFromToolkit(size_->GetLabel()); }

}  // namespace orv
