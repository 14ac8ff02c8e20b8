// A small read-only window with an item's properties; a folder's size is counted on a worker and
// filled in when it is known.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/frame.h>

class wxStaticText;

namespace orv {

class CPropertiesWindow : public wxFrame {
public:
    // Shows the window; false (no window) when the item cannot be read.
    static CPropertiesWindow* Show(wxWindow* parent, const std::string& path);
    // One window for several items: their count, the folder that holds them, and their total
    // size (what their folders hold counted on a worker). One path shows that item's window.
    static CPropertiesWindow* Show(wxWindow* parent, const std::vector<std::string>& paths);
    ~CPropertiesWindow() override;

    // The size text (for a folder: "counting..." until the worker is done).
    std::string SizeText() const;

private:
    CPropertiesWindow(wxWindow* parent, const std::string& path);
    CPropertiesWindow(wxWindow* parent, const std::vector<std::string>& paths);
    // The rows of labels and values, the size row's text kept, and a Close button below.
    void LayOut(wxWindow* parent, const std::vector<std::pair<std::string, std::string>>& rows, size_t sizeRow);
    // Counts on the worker, then shows the result in the size text.
    template <typename Count>
    void CountOnWorker(Count count);
    wxStaticText* size_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread counter_;
};

}  // namespace orv
