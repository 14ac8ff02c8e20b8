#pragma once
// Small window pieces other windows use: a bold static text, a progress dialog owned for the
// length of one long operation, and the hover-tip regions of a window (a rectangle and its text).
#include <filesystem>
#include <memory>
#include <string>

#include <wx/gdicmn.h>
#include <wx/stattext.h>

class wxProgressDialog;
class wxWindow;

namespace orv {

// A static text drawn in bold (same face and size as its parent's font) on the parent's
// background. The colour is `textColor`, or `altTextColor` while `useAltColor` is set.
class CStaticFont : public wxStaticText {
public:
    CStaticFont(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    // Sets the colours and the flag, and shows the colour they give.
    void SetColors(const wxColour& text, const wxColour& alt, bool useAlt);

private:
    wxColour textColor_ = *wxBLACK;
    wxColour altTextColor_ = *wxBLACK;
    bool useAltColor_ = false;
};

// A progress dialog for one operation: title, cancel text and two lines are set first, StartModal
// shows it (application-modal, with a Cancel button), SetProgress moves the bar, HasUserCancelled
// asks for the Cancel button, Stop (or the destructor) closes it. Before StartModal and after
// Stop the calls change nothing shown and HasUserCancelled answers false.
class ShellProgressDialog {
public:
    ShellProgressDialog();
    ~ShellProgressDialog();
    ShellProgressDialog(const ShellProgressDialog&) = delete;
    ShellProgressDialog& operator=(const ShellProgressDialog&) = delete;

    void SetTitle(const std::string& title);
    // The text shown once Cancel was pressed while the operation winds down.
    void SetCancelMsg(const std::string& text);
    // Line 1 or 2; a compacted line loses its middle (a path keeps its start and its name).
    void SetLine(int line, const std::string& text, bool compactPath);
    // Line 1 or 2 showing a path (its bytes, whatever they are), compacted as above.
    void SetPathLine(int line, const std::filesystem::path& path);
    bool StartModal(wxWindow* parent);
    void SetProgress(uint64_t done, uint64_t total);
    void SetProgress(uint64_t done);
    bool HasUserCancelled();
    void Stop();
    bool IsStarted() const { return dialog_ != nullptr; }
    wxProgressDialog* Dialog() const { return dialog_.get(); }
    // The message the dialog shows now (its two lines).
    std::string Message() const;

private:
    void Show();
    wxString ShownMessage() const;
    std::unique_ptr<wxProgressDialog> dialog_;
    std::string title_, cancelText_;
    wxString lines_[2];  // as shown
    bool compact_[2] = {false, false};
    uint64_t total_ = 0;
    int value_ = 0;
    bool cancelled_ = false;
};

// A rectangle of a window and the tip shown while the pointer hovers over it.
struct HoverTipRegion {
    wxRect rect{0, 0, 1, 1};
    std::string text;
    HoverTipRegion() = default;
    HoverTipRegion(const wxRect& r, std::string t) : rect(r), text(std::move(t)) {}
    void SetRect(int left, int top, int right, int bottom) {
        rect = wxRect(wxPoint(left, top), wxPoint(right - 1, bottom - 1));
    }
    void SetText(const std::string& t) { text = t; }
    const std::string& GetText() const { return text; }
    wxRect GetRect() const { return rect; }
};

}  // namespace orv
