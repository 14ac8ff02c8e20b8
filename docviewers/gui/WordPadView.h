// The word processor's view: a rich-text control showing a CWordPadDoc, with the commands of the
// RTF window (character and paragraph formats, font-size steps, word wrap, Date and Time,
// Paragraph and Tabs dialogs, RTF on the clipboard, printing with margins).
#pragma once

#include <wx/cmndata.h>
#include <wx/fdrepdlg.h>
#include <wx/richtext/richtextctrl.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "docviewers/rtf/WordPadDoc.h"

namespace orv::app {
class MeasureUnits;
}

namespace orv::docviewers {

// Commands the view answers.
namespace rtfcmd {
inline constexpr int kBold = 42869, kItalic = 42870, kUnderline = 42880, kAlignLeft = 42881, kCenter = 42883,
                     kAlignRight = 42884, kBullet = 42832;
inline constexpr int kCopy = 43909, kCut = 43911, kPaste = 43910, kClear = 9001, kSelectAll = 43912, kUndo = 10857;
inline constexpr int kPrint = 57607, kPrintDirect = 57608, kPrintPreview = 57609, kSave = 57603;
inline constexpr int kDateTime = 42833, kParagraph = 42834, kTabs = 42835, kWordWrap = 43411, kWrapSwitch = 10755;
inline constexpr int kFontLarger = 41017, kFontSmaller = 41024, kFirstPage = 43412, kLastPage = 43413;
inline constexpr int kOpen = 40969, kNewHex = 43383, kReload = 43064;
inline constexpr int kPublish = 43785, kSendMail = 43821, kUpdateZip = 43946;
inline constexpr int kFind = 57636, kFindNext = 57640, kReplace = 57641;
inline constexpr int kFont = 57696, kPasteSpecial = 57639, kGoToLine = 37308, kGoToLastChange = 37227, kSaveAs = 57604;
// The main frame's Open in Textavo, on the context menu.
inline constexpr int kOpenInEditor = 43661;
std::span<const int> Commands();
bool IsCommand(int command);
}  // namespace rtfcmd

// What the view needs from the program.
struct WordPadViewHost {
    std::function<void(wxWindow* view, int pane, const wxString& text)> setStatusText;
    std::function<void(wxWindow* view)> focused;  // the context toolbar of the viewer
    std::function<void(const std::filesystem::path& file)> openDocument;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& display)> openInHex;
    std::function<int()> wordWrap;                        // "RTF Word Wrap": 0, 1, 2
    std::function<void(int mode)> setWordWrap;            // a wrap command keeps its mode there
    std::function<std::array<int32_t, 4>()> printMargin;  // twips: left, top, right, bottom
    const orv::app::MeasureUnits* units = nullptr;
    // The printer change ("OrvixPrinterChanged"): the view hears of one while it lives, and
    // announces one after it printed (the print dialog may have chosen another printer or paper).
    std::function<uint64_t(std::function<void()> onChange)> addPrinterObserver;
    std::function<void(uint64_t id)> removePrinterObserver;
    std::function<void()> printerChanged;
};

// The printer and paper of the RTF windows: what the last print dialog chose.
wxPrintData& WordPadPrintData();
// The width of its paper in twips, across the page in landscape; A4 when it names no paper.
int32_t PaperWidthTwips(const wxPrintData& data);

class CWordPadView : public wxRichTextCtrl {
public:
    CWordPadView(wxWindow* parent, CWordPadDoc& doc, WordPadViewHost host);
    ~CWordPadView() override;

    // Shows the document's model (after a load).
    void ShowModel();
    // Puts the edited text into the document's model.
    void SyncToModel();

    bool IsCommandEnabled(int command) const;
    bool RunCommand(int command);

    int WrapMode() const { return wrapMode_; }
    void SetWrapMode(int mode);
    // A wrap command's new mode: laid out again with the wait cursor and "Formatting... Please
    // wait." in the frame's message bar.
    void WrapChanged(int mode);
    void StepFontSize(int points);
    // Copy puts RTF ("text/rtf", "text/richtext") and UTF-8 text on the clipboard; Paste takes
    // RTF through the document's reader first.
    void CopyRtf(bool thenCut);
    void PasteRtf();
    // Paste Special: the clipboard's RTF with its formats, or its text alone, as the user picks.
    void PasteSpecial();
    // Font...: the font dialog on the format at the caret; the choice goes to the selection (or
    // to what is typed next).
    void FontDialog();
    // Go to Line: the caret to the start of the line the user names (1 the first).
    void GoToLine();
    // Go to Last Change: the caret to where the text was last changed.
    void GoToLastChange();
    // Save As: the document under a name the user picks (asked before a file is replaced); the
    // window then bears the new name.
    void SaveAsChosenFile();
    // The selected paragraphs' formats changed through the dialogs' rules.
    void ApplyToSelectedParagraphs(const std::function<void(rtf::ParaFormat&)>& change);
    std::vector<rtf::ParaFormat> SelectedParagraphFormats() const;
    bool Printing(bool preview, bool prompt);
    void ShowStatus();
    // The printer or its paper changed: text wrapped to the page is laid out again.
    void OnPrinterChanged();

    // Find and Replace: the dialog (modeless) and the searches it starts. The text searched is
    // the control's, one character per position; "not found" beeps and says so.
    void ShowFindDialog(bool replace);
    wxFindReplaceDialog* FindDialog() const { return findDialog_; }
    wxFindReplaceData& FindData() { return findData_; }
    bool FindNext();   // false when nothing more was found
    int ReplaceAll();  // the number of replacements
    bool ReplaceCurrentAndFindNext();
    std::function<void()> onTextNotFound;  // tests: instead of the message

    // The context menu as the user gets it (its items carry the program's toolkit ids).
    static std::unique_ptr<wxMenu> MakeContextMenu();

protected:
    // Modes 0 and 2 lay the text out at their fixed width whatever the window's.
    void DoLayoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, wxRichTextDrawingContext& context, const wxRect& rect,
                        const wxRect& parentRect, int flags) override;
    // Those widths get a horizontal scroll bar when the window is narrower.
    void SetupScrollbars(bool atTop = false, bool fromOnPaint = false) override;

private:
    int32_t LayoutWidthTwips() const;
    void OnKeyDown(wxKeyEvent& e);
    void OnMenu(wxCommandEvent& e);
    void OnUpdateUi(wxUpdateUIEvent& e);
    void OnChanged(wxRichTextEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void ShowCaretPosition(long position);
    void DateAndTime();
    void ParagraphDialog();
    void TabsDialog();
    void ToggleBullets();
    void Reload();
    std::wstring SearchText() const;
    void OnFindEvent(wxFindDialogEvent& e);
    void TextNotFound();

    CWordPadDoc& doc_;
    std::weak_ptr<bool> docAlive_;
    WordPadViewHost host_;
    int wrapMode_ = 1;
    bool showing_ = false;  // ShowModel is filling the control: no "modified"
    wxFindReplaceData findData_{wxFR_DOWN};
    wxFindReplaceDialog* findDialog_ = nullptr;
    uint64_t printerObserver_ = 0;
    long lastChange_ = -1;  // where the text was last changed; -1 before any change
};

}  // namespace orv::docviewers
