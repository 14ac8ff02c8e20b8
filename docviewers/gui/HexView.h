// CHexView: the hex viewer's window. It paints whole lines of the dump (the strings of
// HexLayout) into a buffered DC, keeps a caret and a selection, scrolls in lines, edits through
// HexEdit, exchanges bytes with the clipboard ("BinaryData" and UTF-8 text), finds bytes on a
// worker and prints with preview.
#pragma once

#include <span>

#include <wx/font.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "docviewers/HexLayout.h"

namespace orv {
struct EditorLogFont;
}
class wxDialog;
class wxPrintout;

namespace orv::docviewers {

class COrvixHexDoc;

// What the view asks of the frame around it.
struct HexViewHost {
    std::function<void(wxWindow* view, int pane, const wxString& text)> setStatusText;
    std::function<void(wxWindow* view, const std::filesystem::path& file)> setStatusIcon;
    std::function<void(wxWindow* view)> focused;  // the context toolbar of the viewer
    std::function<void(const std::filesystem::path& file)> openDocument;
};

// Commands the view answers.
namespace hexcmd {
inline constexpr int kCopy = 43909, kCut = 43911, kClear = 9001, kPaste = 43910, kSelectAll = 43912, kUndo = 10857;
inline constexpr int kFontSmaller = 41024, kFontLarger = 41017, kFirstPage = 43412, kLastPage = 43413;
inline constexpr int kOpen = 40969, kPrint = 57607, kPrintDirect = 57608, kPrintPreview = 57609;
inline constexpr int kFind = 57636, kFindNext = 57640;
inline constexpr int kPublish = 43785, kSendMail = 43821, kUpdateZip = 43946;
inline constexpr int kSave = 57603, kSaveAs = 57604;
// The commands above, and whether a command is one of them.
std::span<const int> HexCommands();
bool IsHexCommand(int command);
}  // namespace hexcmd

class CHexView : public wxWindow {
public:
    CHexView(wxWindow* parent, COrvixHexDoc& doc, HexViewHost host, const orv::EditorLogFont* font);
    ~CHexView() override;

    // Runs a command (the numbers above); false when it is not one of the view's.
    bool RunCommand(int command);
    bool IsCommandEnabled(int command) const;
    // The view's context menu (a new menu for the caller), its items not yet enabled or disabled.
    static wxMenu* MakeContextMenu();

    // Finds `pattern` from the caret on; on a worker unless `wait` (tests). The hit is selected.
    void StartFind(std::vector<uint8_t> pattern, bool wait = false);
    bool Printing(bool preview, bool prompt);
    // The printout of the document (the caller owns it).
    wxPrintout* MakePrintout() const;

    const HexViewState& State() const { return s_; }
    HexViewState& MutableState() { return s_; }
    int VisibleLines() const { return visibleLines_; }
    int FontSize() const { return fontSize_; }
    const HexMetrics& Metrics() const { return m_; }
    uint64_t BarLinesPerPosition() const;
    // The text of screen row `row` as painted (address, hex, characters), for tests.
    HexLineText RowText(int row) const;
    // Re-reads the window size and the font metrics.
    void UpdateLayout();
    void AfterDataReplaced();

private:
    void ApplyFont();
    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnScroll(wxScrollWinEvent& e);
    void OnMouseDown(wxMouseEvent& e);
    void OnMouseMove(wxMouseEvent& e);
    void OnMouseUp(wxMouseEvent& e);
    void OnUpdateUi(wxUpdateUIEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnChar(wxKeyEvent& e);
    void OnMenu(wxCommandEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnFocus(wxFocusEvent& e);
    void OnKillFocus(wxFocusEvent& e);

    void UpdateScrollBars();
    void UpdateStatusBar();
    void CaretReport();
    void PlaceCaret();
    void Changed(bool sizeChanged);
    void Copy(bool thenCut);
    // Save As: a file chooser that asks before replacing a file, then the bytes written there.
    void SaveAsChosenFile();
    void Paste();
    void AskFind();
    void FindDone(int64_t hit, bool cancelled);

    COrvixHexDoc& doc_;
    HexViewHost host_;
    HexViewState s_;
    HexMetrics m_;
    wxFont font_;
    wxString faceName_;
    int fontSize_ = 10;
    int visibleLines_ = 1;
    int visibleWidth_ = 1;
    bool dragging_ = false;
    bool dragSelecting_ = false;
    wxPoint dragFrom_;

    // Find.
    std::vector<uint8_t> lastPattern_;
    std::shared_ptr<std::atomic<bool>> findCancel_;
    std::thread findThread_;
    wxDialog* findBusy_ = nullptr;
    std::shared_ptr<bool> alive_;
};

}  // namespace orv::docviewers
