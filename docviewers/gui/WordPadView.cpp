/*
 * Shows and edits a word-processor document in a wxRichTextCtrl. ShowModel fills the control's
 * buffer from the document's model, the user edits the buffer, and SyncToModel writes it back when
 * the document calls syncFromView. Keys, menus and the find dialog end in the same editing
 * methods; keys and menu items first pass IsCommandEnabled and then RunCommand, which relies on
 * that check. Paragraph changes go through rtf::ParaFormat in twips, while character changes use
 * the control's attributes. The wrap mode and the print data shared by the views decide the width
 * at which the text is laid out.
 */
#include "docviewers/gui/WordPadView.h"

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/dcprint.h>
#include <wx/cshelp.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/fontdlg.h>
#include <wx/numdlg.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/richtext/richtextprint.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>

#include "app/core/CommandIds.h"
#include "app/core/MeasureUnits.h"
#include "common/LocaleDates.h"
#include "common/ResourceText.h"
#include "common/gui/PrintPreviewHome.h"
#include "docviewers/gui/RtfBufferMapping.h"
#include "docviewers/rtf/RtfReader.h"
#include "docviewers/rtf/WordPadRules.h"
#include "common/gui/ChangeMark.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::docviewers {

namespace rtfcmd {
namespace {
// The one list behind Commands and IsCommand. OnMenu and OnUpdateUi pass an event on to the parent
// windows when its command is not listed here, as happens with kOpenInEditor from the context
// menu. A new command needs an entry here as well as a case in RunCommand.
constexpr int kAll[] = {kBold,        kItalic,       kUnderline,   kAlignLeft,      kCenter,    kAlignRight, kBullet,
                        kCopy,        kCut,          kPaste,       kClear,          kSelectAll, kUndo,       kPrint,
                        kPrintDirect, kPrintPreview, kSave,        kDateTime,       kParagraph, kTabs,       kWordWrap,
                        kWrapSwitch,  kFontLarger,   kFontSmaller, kFirstPage,      kLastPage,  kOpen,       kNewHex,
                        kReload,      kPublish,      kSendMail,    kUpdateZip,      kFind,      kFindNext,   kReplace,
                        kFont,        kPasteSpecial, kGoToLine,    kGoToLastChange, kSaveAs};
}  // namespace
std::span<const int> Commands() { return kAll; }
bool IsCommand(int command) { return std::find(std::begin(kAll), std::end(kAll), command) != std::end(kAll); }
}  // namespace rtfcmd

namespace {

using namespace rtfcmd;

// The menus and the handlers must go through the same id map: an item made with UiId is recognised
// in OnMenu and OnUpdateUi by CommandOf. The lambda supplies a new window id for the map to use.
int RtfUiId(int command) {
    return orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
}

wxString RtfText(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

wxString Format1(unsigned id, const wxString& value) {
    wxString s = RtfText(id);
    s.Replace("%1", value);
    return s;
}

// This format and the next are offered together by CopyRtf with the same bytes, and PasteRtf looks
// for them in this order. Each is made on first use and then kept.
const wxDataFormat& RtfFormat() {
    static const wxDataFormat f("text/rtf");
    return f;
}
const wxDataFormat& RichTextFormat() {
    static const wxDataFormat f("text/richtext");
    return f;
}

// The printout: the buffer (a copy: a preview may outlive the document) inside the margins, and
// in the preview the dotted margin lines.
class WordPadPrintout : public wxRichTextPrintout {
public:
    WordPadPrintout(const wxRichTextBuffer& buffer, const wxString& title, std::array<int32_t, 4> margins)
        : wxRichTextPrintout(title), buffer_(buffer), margins_(margins) {
        // The base class keeps only a pointer, so it must point to the copy in buffer_, which
        // lives as long as the printout, and not to the constructor's argument.
        SetRichTextBuffer(&buffer_);
        // left, top, right, bottom twips -> tenths of a millimetre
        SetMargins(TwipsToTenthsMm(margins[1]), TwipsToTenthsMm(margins[3]), TwipsToTenthsMm(margins[0]),
                   TwipsToTenthsMm(margins[2]));
    }
    bool OnPrintPage(int page) override {
        const bool ok = wxRichTextPrintout::OnPrintPage(page);
        wxDC* dc = GetDC();
        if (ok && dc && IsPreview()) {
            int pageW = 0, pageH = 0, ppiX = 0, ppiY = 0;
            GetPageSizeMM(&pageW, &pageH);
            GetPPIPrinter(&ppiX, &ppiY);
            // The page size comes in millimetres and the margins in twips, so the page is
            // converted first: 210 mm gives 210 * 1440 / 25.4 = 11905 twips after the fraction is
            // cut. The printer's resolution then turns the result into pixels that fit the
            // printout's scaling.
            const rtf::MarginLines m =
                rtf::MarginLineGeometry(int32_t(pageW * 1440 / 25.4), int32_t(pageH * 1440 / 25.4), margins_[0],
                                        margins_[1], margins_[2], margins_[3], ppiX, ppiY);
            // The printout's own scaling maps printer pixels to the preview.
            wxRect paper = GetPaperRectPixels();
            dc->SetPen(wxPen(dc->GetTextForeground(), 1, wxPENSTYLE_DOT));
            const int x0 = paper.x, y0 = paper.y;
            dc->DrawLine(x0, y0 + m.top, x0 + 10000, y0 + m.top);
            dc->DrawLine(x0, y0 + m.bottom, x0 + 10000, y0 + m.bottom);
            dc->DrawLine(x0 + m.left, y0, x0 + m.left, y0 + 10000);
            dc->DrawLine(x0 + m.right, y0, x0 + m.right, y0 + 10000);
        }
        return ok;
    }

private:
    wxRichTextBuffer buffer_;
    std::array<int32_t, 4> margins_;
};

}  // namespace

// The alive token is taken along with the document reference because the document may be destroyed
// before the view. Code that can run that late has to test docAlive_ before it touches doc_.
CWordPadView::CWordPadView(wxWindow* parent, CWordPadDoc& doc, WordPadViewHost host)
    : wxRichTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                     wxRE_MULTILINE | wxWANTS_CHARS | wxBORDER_NONE | wxHSCROLL),
      doc_(doc),
      docAlive_(doc.AliveToken()),
      host_(std::move(host)) {
    SetName("WordPadView");
    // The default character format: the program's text face at 10 points.
    wxRichTextAttr basic;
    basic.SetFontFaceName(RtfText(65513));
    basic.SetFontPointSize(10);
    basic.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    SetBasicStyle(basic);
    SetMargins(15, 5);
    // Modes are 0 to 2, and a value outside that range from the host is pulled to the nearest end.
    // Without a host callback mode 1 is used. It has to be known before ShowModel lays out the
    // text at the end.
    wrapMode_ = host_.wordWrap ? std::clamp(host_.wordWrap(), 0, 2) : 1;
    // Each hook is a single slot in the document, so the view made last for a document is the one
    // that it calls. The lambdas hold this, and the destructor must therefore clear them.
    doc_.syncFromView = [this] { SyncToModel(); };
    doc_.onModelReplaced = [this] { ShowModel(); };
    doc_.printHook = [this] { return Printing(false, true); };
    if (host_.addPrinterObserver) printerObserver_ = host_.addPrinterObserver([this] { OnPrinterChanged(); });
    Bind(wxEVT_KEY_DOWN, &CWordPadView::OnKeyDown, this);
    Bind(wxEVT_MENU, &CWordPadView::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CWordPadView::OnUpdateUi, this);
    // The tab marks a change as the text windows' tabs do.
    orv::gui::FollowChangeMark(this, [this] { return !docAlive_.expired() && doc_.IsModified(); });
    // Each of these events means an edit, whether it was typed, pasted or made by a style call,
    // and OnChanged marks the document for them. ShowModel raises showing_ to keep its own filling
    // of the buffer out of this.
    for (auto type : {wxEVT_RICHTEXT_CONTENT_INSERTED, wxEVT_RICHTEXT_CONTENT_DELETED, wxEVT_RICHTEXT_STYLE_CHANGED,
                      wxEVT_RICHTEXT_PROPERTIES_CHANGED})
        Bind(type, &CWordPadView::OnChanged, this);
    Bind(wxEVT_CONTEXT_MENU, &CWordPadView::OnContextMenu, this);
    // The clicked position is shown from the hit test because the caret has not moved yet. Skip
    // lets the control go on to place the caret and start a selection.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        long pos = 0;
        if (HitTest(e.GetPosition(), &pos) != wxRICHTEXT_HITTEST_NONE) ShowCaretPosition(pos);
        e.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        if (host_.focused) host_.focused(this);
        e.Skip();
    });
    // Comes last because it uses the wrap mode, the margins, the basic style and the host's status
    // callback set above.
    ShowModel();
}

// The printer observer is removed first and in any case, since it calls into this view whether or
// not the document still exists. The document's hooks are cleared only while its token is alive;
// after that doc_ refers to a destroyed object.
CWordPadView::~CWordPadView() {
    if (printerObserver_ && host_.removePrinterObserver) host_.removePrinterObserver(printerObserver_);
    if (docAlive_.expired()) return;
    doc_.syncFromView = nullptr;
    doc_.onModelReplaced = nullptr;
    doc_.printHook = nullptr;
}

void CWordPadView::ShowModel() {
    // While this is set OnChanged neither marks the document as modified nor moves lastChange_, so
    // showing a file does not count as editing it.
    showing_ = true;
    Freeze();
    ModelToBuffer(doc_.Model(), GetBuffer());
    // The recorded commands belong to the previous content; undoing one of them on the new
    // paragraphs would use positions that no longer fit.
    GetBuffer().GetCommandProcessor()->ClearCommands();
    SetWrapMode(wrapMode_);
    // Two equal values clear the selection. The pair -1, -1 could not be used here, because the
    // control takes it to mean all of the text.
    SetSelection(-2, -2);
    SetInsertionPoint(0);
    LayoutContent();
    Thaw();
    Refresh();
    DiscardEdits();
    showing_ = false;
    ShowStatus();
}

// The old model is passed as the previous document so that what the buffer cannot hold, such as
// the encoding, carries over. The new document is complete before the assignment replaces the old
// one.
void CWordPadView::SyncToModel() { doc_.Model() = BufferToModel(GetBuffer(), doc_.Model()); }

void CWordPadView::ShowStatus() {
    if (!host_.setStatusText) return;
    host_.setStatusText(this, 0, RtfText(rtf::DocumentKindTextId(doc_.typeCode)));
    // ShowCaretPosition writes to this same field, so the line count stays only until the next key
    // or click shows a position.
    host_.setStatusText(this, 1, wxString::Format("%d", GetNumberOfLines()) + RtfText(65460));
}

void CWordPadView::ShowCaretPosition(long position) {
    if (!host_.setStatusText) return;
    long col = 0, line = 0;
    // A position that the control cannot turn into a line leaves the field as it is.
    if (!PositionToXY(position, &col, &line) || line < 0) return;
    wxString text = RtfText(65515);
    // The false argument replaces one occurrence at a time, so the first %u takes the line and the
    // second the column. The line is counted from 1 and the column from 0: the start of the text
    // shows 1 and 0.
    text.Replace("%u", wxString::Format("%ld", line + 1), false);
    text.Replace("%u", wxString::Format("%ld", col), false);
    host_.setStatusText(this, 1, text);
}

// Remembers where the last edit took place for GoToLastChange. Skip passes the event on to other
// handlers.
void CWordPadView::OnChanged(wxRichTextEvent& e) {
    if (!showing_) {
        doc_.SetModified(true);
        lastChange_ = e.GetPosition();
    }
    e.Skip();
}

// Gives the width the text has to wrap at, in twips, or a value of zero or less when the control
// is to use the window's width. The margins are ordered left, top, right, bottom, so m[0] and m[2]
// are the horizontal ones. Without a host callback they are 1800 twips at the sides and 1440 at
// top and bottom.
int32_t CWordPadView::LayoutWidthTwips() const {
    const std::array<int32_t, 4> m =
        host_.printMargin ? host_.printMargin() : std::array<int32_t, 4>{1800, 1440, 1800, 1440};
    return rtf::WrapWidthTwips(wrapMode_, PaperWidthTwips(WordPadPrintData()), m[0], m[2]);
}

// One object for all views: the paper chosen when printing from one window also sets the wrap
// width in the others. It is handed out by reference, and Printing writes to it.
wxPrintData& WordPadPrintData() {
    static wxPrintData data;
    return data;
}

// The paper database is asked first, since it answers in tenths of a millimetre; the size stored
// in the print data is whole millimetres and is used only when the paper id is unknown.
int32_t PaperWidthTwips(const wxPrintData& data) {
    wxSize tenths;
    if (const wxPrintPaperType* paper =
            wxThePrintPaperDatabase ? wxThePrintPaperDatabase->FindPaperType(data.GetPaperId()) : nullptr)
        tenths = paper->GetSize();
    else if (data.GetPaperSize().x > 0 && data.GetPaperSize().y > 0)
        tenths = data.GetPaperSize() * 10;  // millimetres
    // Landscape swaps the sides, so the paper's height becomes the width across.
    const int across = data.GetOrientation() == wxLANDSCAPE ? tenths.y : tenths.x;
    // Adding 127, half of 254, rounds to the nearest twip, and the 64-bit product cannot overflow.
    // For 2100 tenths this is (3024000 + 127) / 254 = 11906, the same width that is assumed when
    // no paper size is known.
    return across > 0 ? int32_t((int64_t(across) * 1440 + 127) / 254) : 11906;
}

void CWordPadView::OnPrinterChanged() {
    // Only mode 2 is laid out again for a new paper; for the others the work would be wasted.
    if (wrapMode_ != 2) return;
    GetBuffer().Invalidate(wxRICHTEXT_ALL);
    LayoutContent();
    SetupScrollbars();
    Refresh();
}

// Lays the whole text out again even when the mode stays the same, which ShowModel needs after it
// has replaced the content. The host is not told here; RunCommand does that before it calls
// WrapChanged.
void CWordPadView::SetWrapMode(int mode) {
    wrapMode_ = std::clamp(mode, 0, 2);
    GetBuffer().Invalidate(wxRICHTEXT_ALL);
    LayoutContent();
    SetupScrollbars();
    Refresh();
}

void CWordPadView::WrapChanged(int mode) {
    // A long document takes a while to lay out again: the frame's message bar says so, painted
    // before the work starts, and shows its usual text again afterwards.
    wxBusyCursor busy;
    wxStatusBar* bar = nullptr;
    // Climbs until a frame with a status bar is found. A frame without one leaves bar null and the
    // search goes on to its parents; with none at all the layout still runs, only without the
    // message.
    for (wxWindow* w = GetParent(); w && !bar; w = w->GetParent())
        if (auto* frame = dynamic_cast<wxFrame*>(w)) bar = frame->GetStatusBar();
    wxString idle;
    if (bar) {
        idle = bar->GetStatusText(0);
        bar->SetStatusText(RtfText(118), 0);
        bar->Update();
    }
    SetWrapMode(mode);
    if (bar) bar->SetStatusText(idle, 0);
    ShowStatus();  // the line count changed
}

// The control would wrap at the rectangle it is given, so a fixed wrap width is made by handing it
// another rectangle. With no fixed width the original rectangle goes through and the text follows
// the window.
void CWordPadView::DoLayoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, wxRichTextDrawingContext& context,
                                  const wxRect& rect, const wxRect& parentRect, int flags) {
    const int32_t twips = LayoutWidthTwips();
    if (twips <= 0) {
        wxRichTextCtrl::DoLayoutBuffer(buffer, dc, context, rect, parentRect, flags);
        return;
    }
    // The text's width plus the control's own margins, at the screen's resolution.
    const int ppi = dc.GetPPI().x > 0 ? dc.GetPPI().x : 96;
    // For 8306 twips at 96 pixels per inch this is 8306 * 96 / 1440 = 553 pixels, to which the
    // buffer's margins are added because the layout takes them off again. The 64-bit product keeps
    // wide values from overflowing.
    const int width = int(int64_t(twips) * ppi / 1440) + buffer.GetLeftMargin() + buffer.GetRightMargin();
    wxRect fixed(rect), fixedParent(parentRect);
    fixed.width = fixedParent.width = width;
    wxRichTextCtrl::DoLayoutBuffer(buffer, dc, context, fixed, fixedParent, flags);
}

// The base class sets up the vertical scrolling; a fixed layout width can exceed the window, so a
// horizontal range is added afterwards. This has to follow the base call, whose results it reads
// back.
void CWordPadView::SetupScrollbars(bool atTop, bool fromOnPaint) {
    wxRichTextCtrl::SetupScrollbars(atTop, fromOnPaint);
    if (LayoutWidthTwips() <= 0 || IsFrozen()) return;
    int ppuX = 0, ppuY = 0;
    GetScrollPixelsPerUnit(&ppuX, &ppuY);
    if (ppuY <= 0) ppuY = 5;
    constexpr int kStep = 5;
    const int width = int(GetScale() * GetBuffer().GetCachedSize().x + 0.5);
    // Rounded up so that the last pixels can be reached: a text 853 pixels wide in a window of 600
    // needs (853 + 4) / 5 = 171 steps. Zero steps means that it fits and there is nothing to
    // scroll.
    const int unitsX = width > GetClientSize().x ? (width + kStep - 1) / kStep : 0;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    const int unitsY = GetVirtualSize().y / ppuY;
    // When step and range are already right nothing is set again, which leaves the scroll position
    // alone.
    if (ppuX == kStep && GetScrollRange(wxHORIZONTAL) == unitsX) return;
    // The horizontal start is limited to the new range, which may have become shorter. The
    // vertical one is kept as it was.
    SetScrollbars(kStep, ppuY, unitsX, unitsY, std::min(x, unitsX), y, true);
}

// Turns shortcuts into commands before the control sees them; 0 means that the key is not one of
// them. A shortcut whose command is disabled falls through to the control like ordinary typing.
void CWordPadView::OnKeyDown(wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    // Ctrl with Alt is left out because some systems report AltGr that way, and it has to keep
    // typing characters.
    const bool ctrl = e.ControlDown() && !e.AltDown();
    const bool shift = e.ShiftDown();
    int command = 0;
    if (ctrl) {
        switch (key) {
        case 'B': command = kBold; break;
        case 'I': command = kItalic; break;
        case 'U': command = kUnderline; break;
        case 'E': command = kCenter; break;
        case 'L': command = kAlignLeft; break;
        case 'R': command = kAlignRight; break;
        case 'S': command = kSave; break;
        case 'F': command = kFind; break;
        case 'H': command = kReplace; break;
        case 'G': command = shift ? kGoToLastChange : kGoToLine; break;
        case 'C':
        // With Shift held these keys are not taken as shortcuts here and go on to the control.
        case WXK_INSERT: command = shift ? 0 : kCopy; break;
        case 'X': command = shift ? 0 : kCut; break;
        case 'V': command = shift ? 0 : kPaste; break;
        case 'A': command = shift ? 0 : kSelectAll; break;
        default: break;
        }
    } else if (!e.HasAnyModifiers() && key == WXK_F3) {
        command = kFindNext;
    } else if (shift && key == WXK_INSERT) {
        command = kPaste;
    } else if (shift && key == WXK_DELETE) {
        command = kCut;
    }
    if (command && IsCommandEnabled(command)) {
        RunCommand(command);
        return;
    }
    // The position shown is the caret's before the key.
    ShowCaretPosition(GetInsertionPoint());
    e.Skip();
}

// Besides greying out menu items this protects RunCommand: kOpen and kNewHex call host callbacks,
// and the paragraph and tab dialogs use host_.units, without another test. Whoever calls
// RunCommand has to ask here first. Listed commands with no case of their own are enabled.
bool CWordPadView::IsCommandEnabled(int command) const {
    switch (command) {
    case kUndo: return false;
    case kReload: return !doc_.path.empty();
    case kFirstPage: return GetNumberOfLines() != 0;
    case kPublish: return doc_.CanPublish();
    case kUpdateZip: return doc_.CanUpdateZip();
    case kSendMail: return doc_.CanSendViaEmail();
    case kOpen: return bool(host_.openDocument) && !doc_.path.empty();
    case kNewHex: return bool(host_.openInHex) && !doc_.path.empty();
    case kCut:
    case kClear: return HasSelection() && IsEditable();
    case kCopy: return HasSelection();
    case kParagraph:
    case kTabs: return host_.units != nullptr;
    case kReplace:
    case kPasteSpecial:
    case kFont: return IsEditable();
    case kGoToLastChange: return lastChange_ >= 0;
    default: return rtfcmd::IsCommand(command);
    }
}

// The result tells OnMenu whether the command was dealt with; on false the event goes on to the
// parent windows.
bool CWordPadView::RunCommand(int command) {
    switch (command) {
    case kBold: ApplyBoldToSelection(); return true;
    case kItalic: ApplyItalicToSelection(); return true;
    case kUnderline: ApplyUnderlineToSelection(); return true;
    case kAlignLeft: ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_LEFT); return true;
    case kCenter: ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_CENTRE); return true;
    case kAlignRight: ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_RIGHT); return true;
    case kBullet: ToggleBullets(); return true;
    case kCopy: CopyRtf(false); return true;
    case kCut: CopyRtf(true); return true;
    case kPaste: PasteRtf(); return true;
    case kClear: DeleteSelection(); return true;
    case kSelectAll: SelectAll(); return true;
    case kPrint: return Printing(false, true);
    case kPrintDirect: return Printing(false, false);
    case kPrintPreview: return Printing(true, true);
    case kSave:
        doc_.Save();
        ShowStatus();
        return true;
    case kSaveAs: SaveAsChosenFile(); return true;
    case kPasteSpecial: PasteSpecial(); return true;
    case kFont: FontDialog(); return true;
    case kGoToLine: GoToLine(); return true;
    case kGoToLastChange: GoToLastChange(); return true;
    case kDateTime: DateAndTime(); return true;
    case kParagraph: ParagraphDialog(); return true;
    case kTabs: TabsDialog(); return true;
    case kWordWrap:
    case kWrapSwitch: {
        // kWordWrap goes straight to mode 1, while kWrapSwitch moves on to the mode that follows
        // the present one. The host is told in both cases, but the slow new layout runs only when
        // the mode really changes.
        const int mode = command == kWordWrap ? 1 : rtf::NextWrapMode(wrapMode_);
        if (host_.setWordWrap) host_.setWordWrap(mode);
        if (mode != wrapMode_) WrapChanged(mode);
        return true;
    }
    case kFontLarger: StepFontSize(2); return true;
    case kFontSmaller: StepFontSize(-2); return true;
    case kFirstPage: ShowPosition(0); return true;
    case kLastPage: ShowPosition(GetLastPosition()); return true;
    case kOpen: host_.openDocument(doc_.path); return true;
    case kNewHex: host_.openInHex(doc_.path, doc_.displayPath); return true;
    case kReload: Reload(); return true;
    case kPublish: doc_.Publish(); return true;
    case kSendMail: doc_.SendViaEmail(); return true;
    case kUpdateZip: doc_.UpdateZip(); return true;
    case kFind: ShowFindDialog(false); return true;
    case kReplace: ShowFindDialog(true); return true;
    case kFindNext:
        // With nothing to search for yet, Find Next opens the dialog instead.
        if (findData_.GetFindString().empty())
            ShowFindDialog(false);
        else
            FindNext();
        return true;
    default: return false;
    }
}

void CWordPadView::OnMenu(wxCommandEvent& e) {
    const int command = orv::app::ProgramCommandIds().CommandOf(e.GetId());
    // The tests run from left to right, so RunCommand is reached only for a listed and enabled
    // command. In every other case the event is skipped and a parent window may handle it.
    if (!rtfcmd::IsCommand(command) || !IsCommandEnabled(command) || !RunCommand(command)) e.Skip();
}

// Events for commands outside the list are skipped so that the frame can update its own items. The
// check marks follow the wrap mode and the format of the selection.
void CWordPadView::OnUpdateUi(wxUpdateUIEvent& e) {
    const int command = orv::app::ProgramCommandIds().CommandOf(e.GetId());
    if (!rtfcmd::IsCommand(command)) {
        e.Skip();
        return;
    }
    e.Enable(IsCommandEnabled(command));
    if (command == kWordWrap) e.Check(wrapMode_ == 1);
    if (command == kBold) e.Check(IsSelectionBold());
    if (command == kItalic) e.Check(IsSelectionItalics());
    if (command == kUnderline) e.Check(IsSelectionUnderlined());
}

// The new size is worked out once, from the first selected character or the caret, and is then
// given to the whole range, so text of mixed sizes ends up in one size.
void CWordPadView::StepFontSize(int points) {
    const long start = HasSelection() ? GetSelectionRange().GetStart() : GetInsertionPoint();
    wxRichTextAttr at;
    GetStyle(start, at);
    // The rules count in twips, 20 to a point: 10 points, also assumed when no point size is set,
    // go in as 200, and a result of 240 comes back as 12 points.
    const int32_t twips = (at.HasFontPointSize() ? at.GetFontSize() : 10) * 20;
    const int32_t next = rtf::StepFontSize(twips, points);
    wxRichTextAttr size;
    size.SetFontPointSize(next / 20);
    // A selection takes the size; without one, the whole text.
    const wxRichTextRange range = HasSelection() ? GetSelectionRange() : wxRichTextRange(0, GetLastPosition());
    SetStyleEx(range, size, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    // Text typed later takes the default style, so without a selection that style gets the new
    // size too; otherwise new text would differ from the text just changed.
    if (!HasSelection()) {
        wxRichTextAttr def = GetDefaultStyleEx();
        def.SetFontPointSize(next / 20);
        SetDefaultStyle(def);
    }
    doc_.SetModified(true);
}

// Builds a small buffer from the selection, converts it to a document and writes that as RTF. The
// clipboard gets the same bytes under both rich formats, along with plain text for programs that
// read neither.
void CWordPadView::CopyRtf(bool thenCut) {
    if (!HasSelection()) return;
    wxRichTextBuffer fragment;
    GetFocusObject()->CopyFragment(GetInternalSelectionRange(), fragment);
    const rtf::Document part = BufferToModel(fragment, doc_.Model());
    const std::string rtfBytes = rtf::WriteRtf(part);
    std::string text = part.PlainText();
    // The plain text loses one line end at its close, so copying a word gives "word" and not
    // "word\n".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    bool placed = false;
    if (wxTheClipboard->Open()) {
        auto* all = new wxDataObjectComposite;
        auto* rtfData = new wxCustomDataObject(RtfFormat());
        rtfData->SetData(rtfBytes.size(), rtfBytes.data());
        all->Add(rtfData, true);
        auto* richData = new wxCustomDataObject(RichTextFormat());
        richData->SetData(rtfBytes.size(), rtfBytes.data());
        all->Add(richData);
        all->Add(new wxTextDataObject(orv::gui::ToolkitText(text)));
        // The clipboard takes over the composite object, and the composite owns the parts added to
        // it, so nothing is deleted here.
        placed = wxTheClipboard->SetData(all);
        wxTheClipboard->Close();
    }
    // Cut removes only what reached the clipboard.
    if (thenCut && placed && IsEditable()) DeleteSelection();
}

// Reads RTF through the document model, as the file itself is read, so pasted paragraphs pass
// through the same mapping as loaded ones. When there are no RTF bytes, or they cannot be read,
// the control's own Paste takes over.
void CWordPadView::PasteRtf() {
    if (!IsEditable()) return;
    std::string bytes;
    if (wxTheClipboard->Open()) {
        for (const wxDataFormat* f : {&RtfFormat(), &RichTextFormat()}) {
            if (!wxTheClipboard->IsSupported(*f)) continue;
            wxCustomDataObject data(*f);
            if (wxTheClipboard->GetData(data) && data.GetSize() > 0) {
                // The bytes are copied out because data ends with this block. The first format
                // that yields any bytes wins, and the second is then not read.
                bytes.assign(static_cast<const char*>(data.GetData()), data.GetSize());
                break;
            }
        }
        wxTheClipboard->Close();
    }
    rtf::Document part;
    if (bytes.empty() || rtf::ReadRtf(bytes, part) != rtf::RtfReadResult::Ok) {
        Paste();  // text and the control's own formats
        return;
    }
    if (HasSelection()) DeleteSelection();
    // The pasted paragraphs' pictures join the document's.
    rtf::Document& model = doc_.Model();
    for (rtf::Paragraph& p : part.paragraphs)
        for (rtf::Run& r : p.runs)
            if (r.picture >= 0) {
                model.pictures.push_back(part.pictures[size_t(r.picture)]);
                // The run's index has to point into the document's list: if the model already
                // holds three pictures, the fragment's picture 0 is added as number 3 and the run
                // is changed to 3. The whole list is then copied to part, so the new indices are
                // valid while the fragment is built.
                r.picture = int32_t(model.pictures.size() - 1);
            }
    part.pictures = model.pictures;
    // The last paragraph of a fragment has no paragraph end of its own: it joins the text after it.
    wxRichTextParagraphLayoutBox fragment;
    ModelToBuffer(part, fragment);
    fragment.SetPartialParagraph(true);
    GetFocusObject()->InsertParagraphsWithUndo(&GetBuffer(), GetInsertionPoint(), fragment, this, 0);
    doc_.SetModified(true);
}

// Takes the formats of the paragraphs that the selection touches, or of the caret's paragraph
// without one. Only the buffer's direct children are visited, in the order of the text.
std::vector<rtf::ParaFormat> CWordPadView::SelectedParagraphFormats() const {
    std::vector<rtf::ParaFormat> out;
    const long start = HasSelection() ? GetInternalSelectionRange().GetStart() : GetInsertionPoint();
    // The internal range includes its end. With paragraphs at 0-9, 10-19 and 20-29, selecting all
    // of the second gives 10 to 19 here; the public range would end at 20 and bring in the third
    // as well.
    const long end = HasSelection() ? GetInternalSelectionRange().GetEnd() : start;
    for (wxRichTextObjectList::compatibility_iterator node = GetBuffer().GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        const wxRichTextRange r = para->GetRange();
        if (r.GetEnd() < start) continue;
        // Ranges rise from one paragraph to the next, so nothing after this one can be touched.
        if (r.GetStart() > end) break;
        out.push_back(ParaFormatOf(*para));
    }
    return out;
}

// Walks the same paragraphs as SelectedParagraphFormats, and the two must agree so that a dialog
// changes the ones it read. Each paragraph's own format is read, altered by the callback and
// written back.
void CWordPadView::ApplyToSelectedParagraphs(const std::function<void(rtf::ParaFormat&)>& change) {
    const long start = HasSelection() ? GetInternalSelectionRange().GetStart() : GetInsertionPoint();
    const long end = HasSelection() ? GetInternalSelectionRange().GetEnd() : start;
    for (wxRichTextObjectList::compatibility_iterator node = GetBuffer().GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        const wxRichTextRange r = para->GetRange();
        if (r.GetEnd() < start) continue;
        if (r.GetStart() > end) break;
        rtf::ParaFormat f = ParaFormatOf(*para);
        change(f);
        SetParaFormat(*para, f);
        para->Invalidate(wxRICHTEXT_ALL);
    }
    // The paragraphs are changed directly, so their cached layout has to be thrown away and
    // rebuilt here. The document is marked here too instead of relying on the control's change
    // events.
    GetBuffer().Invalidate(wxRICHTEXT_ALL);
    LayoutContent();
    Refresh();
    doc_.SetModified(true);
}

void CWordPadView::ToggleBullets() {
    const std::vector<rtf::ParaFormat> formats = SelectedParagraphFormats();
    // The first paragraph decides for all: if it has a bullet, the bullets are removed from the
    // whole selection, otherwise every paragraph gets one.
    const bool on = formats.empty() || !formats.front().bullet;
    ApplyToSelectedParagraphs([on](rtf::ParaFormat& f) {
        f.bullet = on;
        // Only a paragraph without indents gets the hanging indent: the text moves in by 360
        // twips, a quarter of an inch, and the first line moves back by the same amount, so the
        // bullet stands at the margin. Existing indents are kept, and removing a bullet does not
        // change them.
        if (on && f.leftIndent == 0 && f.firstLine == 0) {
            f.leftIndent = 360;
            f.firstLine = -360;
        }
    });
}

// The question is asked only when there are changes to lose. Any answer except Yes, closing the
// box included, keeps them.
void CWordPadView::Reload() {
    if (doc_.IsModified() &&
        wxMessageBox(orv::gui::ShownText(FormatHexText(LoadResourceText(47105), {doc_.path.string()})),
                     wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    doc_.Reload();
}

// ---------------------------------------------------------------------------------------------
// Dialogs

namespace {

// Context help of the dialogs: each control's topic, shown by F1 on the focused control or by
// "What's This?" on a right click.
struct HelpPair {
    int control;
    unsigned textId;
};
constexpr HelpPair kDateTimeHelp[] = {{1018, 47240}, {1009, 47240}, {wxID_OK, 47240}, {wxID_CANCEL, 47240}};
constexpr HelpPair kParagraphHelp[] = {{1000, 47242}, {1001, 47243}, {1002, 47244},
                                       {1022, 47245}, {111, 47241},  {1017, 47241}};
constexpr HelpPair kTabsHelp[] = {{1005, 47246}, {1006, 47247}, {1007, 47248}, {1019, 47249}, {1022, 47245}};

// Has to be called after the controls are made, since it finds them by their ids; an id with no
// control is passed over. The help provider is one for the whole program and is created only if
// none is set.
void AddContextHelp(wxDialog& dlg, std::span<const HelpPair> table) {
    if (!wxHelpProvider::Get()) wxHelpProvider::Set(new wxSimpleHelpProvider);
    for (const HelpPair& p : table) {
        wxWindow* w = dlg.FindWindow(p.control);
        if (!w) continue;
        w->SetHelpText(RtfText(p.textId));
        w->Bind(wxEVT_CONTEXT_MENU, [w](wxContextMenuEvent&) {
            wxMenu menu;
            menu.Append(wxID_CONTEXT_HELP, RtfText(47238));
            const wxPoint at = wxGetMousePosition();
            if (w->GetPopupMenuSelectionFromUser(menu) == wxID_CONTEXT_HELP)
                wxHelpProvider::Get()->ShowHelpAtPoint(w, at, wxHelpEvent::Origin_HelpButton);
        });
    }
    dlg.Bind(wxEVT_CHAR_HOOK, [&dlg](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_F1 || e.HasAnyModifiers()) {
            e.Skip();
            return;
        }
        // The focus can be on an inner part of a control, so the search climbs from there to the
        // first window that has a help text and stops at the dialog.
        for (wxWindow* w = wxWindow::FindFocus(); w && w != &dlg; w = w->GetParent())
            if (!w->GetHelpText().empty()) {
                wxHelpProvider::Get()->ShowHelpAtPoint(w, w->GetScreenRect().GetBottomLeft(),
                                                       wxHelpEvent::Origin_Keyboard);
                return;
            }
    });
}

}  // namespace

// The time is read once, before the dialog opens, so the entries all describe the same moment.
// What gets inserted is the chosen text itself, however long the dialog stays open.
void CWordPadView::DateAndTime() {
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::vector<std::string> lines;
    const DateLocale& loc = DateLocale::User();
    for (const std::string& form : rtf::DateTimeFormats()) lines.push_back(loc.Format(form, local));
    lines = rtf::UniqueLines(lines);
    wxDialog dlg(this, wxID_ANY, RtfText(47215), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 "DateTimeDialog");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, 1009, RtfText(47216)), 0, wxALL, 8);
    auto* list = new wxListBox(&dlg, 1018, wxDefaultPosition, wxSize(280, 220));
    for (const std::string& l : lines) list->Append(orv::gui::ToolkitText(l));
    if (!lines.empty()) list->SetSelection(0);
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    // A double click selects the entry first, so closing with OK is enough to insert it.
    list->Bind(wxEVT_LISTBOX_DCLICK, [&dlg](wxCommandEvent&) { dlg.EndModal(wxID_OK); });
    AddContextHelp(dlg, kDateTimeHelp);
    list->SetFocus();
    if (dlg.ShowModal() != wxID_OK || list->GetSelection() == wxNOT_FOUND) return;
    WriteText(list->GetStringSelection());
    doc_.SetModified(true);
}

namespace {

// A measurement field's text to twips, with the message on failure; false keeps the dialog open.
bool ReadMeasure(wxWindow* parent, const orv::app::MeasureUnits& units, wxTextCtrl* field, int32_t minimum,
                 int32_t maximum, int32_t& twips) {
    const rtf::MeasureExchange m = rtf::ExchangeMeasureField(units, orv::gui::TextFromToolkit(field->GetValue()));
    if (!m.ok) {
        wxMessageBox(RtfText(m.errorTextId), wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION, parent);
        field->SetFocus();
        return false;
    }
    if (auto bad = rtf::ValidateMeasureRange(units, m.twips, minimum, maximum)) {
        wxMessageBox(orv::gui::ToolkitText(*bad), wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION, parent);
        field->SetFocus();
        return false;
    }
    twips = m.twips;
    return true;
}

}  // namespace

// Works on v, which starts from the format common to the selected paragraphs. The buffer is
// touched only after OK. The dialog and the values captured by its handlers live in this function,
// which ShowModal does not leave before the dialog closes.
void CWordPadView::ParagraphDialog() {
    const orv::app::MeasureUnits& units = *host_.units;
    const std::vector<rtf::ParaFormat> formats = SelectedParagraphFormats();
    std::vector<const rtf::ParaFormat*> ptrs;
    for (const auto& f : formats) ptrs.push_back(&f);
    rtf::ParagraphDialogValues v = rtf::ParagraphDialogFromFormat(rtf::CommonParaFormat(ptrs), wrapMode_);
    wxDialog dlg(this, wxID_ANY, RtfText(47217), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 "ParagraphDialog");
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    auto field = [&](unsigned label, int id, int32_t twips) {
        grid->Add(new wxStaticText(&dlg, wxID_ANY, RtfText(label)), 0, wxALIGN_CENTER_VERTICAL);
        auto* t = new wxTextCtrl(&dlg, id, orv::gui::ToolkitText(rtf::MeasureFieldText(units, twips)));
        grid->Add(t, 1, wxEXPAND);
        return t;
    };
    wxTextCtrl* left = field(47219, 1000, v.left);
    wxTextCtrl* right = field(47220, 1001, v.right);
    wxTextCtrl* first = field(47221, 1002, v.firstLine);
    auto* alignLabel = new wxStaticText(&dlg, 1017, RtfText(47222));
    grid->Add(alignLabel, 0, wxALIGN_CENTER_VERTICAL);
    auto* align = new wxChoice(&dlg, 111);
    // The order matters, because the position in this list is what v.alignIndex holds in both
    // directions.
    for (unsigned id : {65163u, 65168u, 65167u}) align->Append(RtfText(id));
    align->SetSelection(v.alignIndex);
    grid->Add(align, 1, wxEXPAND);
    // No wrap: every line is as long as it is, so there is nothing to align.
    align->Enable(v.alignEnabled);
    alignLabel->Enable(v.alignEnabled);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, 1022, RtfText(47218)), 0, wxALL, 8);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    AddContextHelp(dlg, kParagraphHelp);
    dlg.Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() != wxID_OK) {
            e.Skip();
            return;
        }
        // The fields are read one after another and the first bad one ends the attempt, so the
        // user sees one message at a time. Values already written to v do no harm, since v is used
        // only after OK.
        if (!ReadMeasure(&dlg, units, first, -rtf::kIndentLimit, rtf::kIndentLimit, v.firstLine) ||
            !ReadMeasure(&dlg, units, left, -rtf::kIndentLimit, rtf::kIndentLimit, v.left) ||
            !ReadMeasure(&dlg, units, right, -rtf::kIndentLimit, rtf::kIndentLimit, v.right))
            return;
        v.alignIndex = align->GetSelection();
        dlg.EndModal(wxID_OK);
    });
    left->SetFocus();
    left->SelectAll();
    if (dlg.ShowModal() != wxID_OK) return;
    const rtf::ParaChange change = rtf::ParagraphDialogResult(v);
    // The change is applied to each paragraph's own format, so the paragraphs need not have been
    // alike before.
    ApplyToSelectedParagraphs([&change](rtf::ParaFormat& f) { rtf::ApplyParaChange(change, f); });
}

// Edits a copy of the first selected paragraph's tab stops. After OK that one list replaces the
// tabs of all selected paragraphs, and Cancel discards the copy.
void CWordPadView::TabsDialog() {
    const orv::app::MeasureUnits& units = *host_.units;
    const std::vector<rtf::ParaFormat> formats = SelectedParagraphFormats();
    std::vector<int32_t> tabs = formats.empty() ? std::vector<int32_t>{} : formats.front().tabs;
    wxDialog dlg(this, wxID_ANY, RtfText(47223), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 "TabsDialog");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dlg, 1022, RtfText(47224)), 0, wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* combo =
        new wxComboBox(&dlg, 1019, wxEmptyString, wxDefaultPosition, wxSize(160, -1), 0, nullptr, wxCB_SIMPLE);
    row->Add(combo, 1, wxEXPAND | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* set = new wxButton(&dlg, 1005, RtfText(47225));
    auto* clear = new wxButton(&dlg, 1006, RtfText(47226));
    auto* clearAll = new wxButton(&dlg, 1007, RtfText(47227));
    for (wxButton* b : {set, clear, clearAll}) buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
    row->Add(buttons);
    sizer->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(dlg.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dlg.SetSizerAndFit(sizer);
    // Entries are added in the order of tabs, so a row number in the list is also the index in
    // tabs. The Clear button depends on this, and the list must be filled again after each change.
    auto fill = [&] {
        combo->Clear();
        for (int32_t t : tabs) combo->Append(orv::gui::ToolkitText(units.TwipsToText(t, 2)));
    };
    auto update = [&] {
        const bool typed = !combo->GetValue().empty();
        clearAll->Enable(!tabs.empty());
        set->Enable(typed);
        clear->Enable(typed);
        // Enter sets the typed position while there is text in the field, and closes the dialog
        // once it is empty.
        if (typed)
            set->SetDefault();
        else if (auto* ok = dlg.FindWindow(wxID_OK))
            static_cast<wxButton*>(ok)->SetDefault();
    };
    // Set: false when the typed value is bad or the list is full (the dialog then stays).
    auto doSet = [&]() -> bool {
        int32_t twips = rtf::kNoMeasure;
        const wxString typed = combo->GetValue();
        if (typed.empty()) return true;
        // ReadMeasure expects a text control, and the combo box is not one, so the typed text is
        // passed in a hidden control that lives only for this call.
        wxTextCtrl probe(&dlg, wxID_ANY, typed);
        probe.Hide();
        if (!ReadMeasure(&dlg, units, &probe, 0, rtf::kIndentLimit, twips)) return false;
        // Text that converts to no measure at all adds no tab and is not an error.
        if (twips == rtf::kNoMeasure) return true;
        if (rtf::SetTabStop(tabs, twips) == rtf::TabSetResult::Full) {
            wxMessageBox(RtfText(65117), wxTheApp->GetAppDisplayName(), wxOK | wxICON_EXCLAMATION, &dlg);
            combo->SetValue(wxEmptyString);
            return false;
        }
        fill();
        return true;
    };
    AddContextHelp(dlg, kTabsHelp);
    fill();
    update();
    combo->SetFocus();
    combo->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { update(); });
    combo->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent&) { update(); });
    set->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        doSet();
        combo->SetValue(wxEmptyString);
        update();
        // A failed reading puts the focus on the hidden control, so it is brought back to the list
        // here.
        combo->SetFocus();
    });
    clear->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        const int sel = combo->GetSelection();
        // A chosen row is removed by its index, which avoids losing it through the rounding of the
        // two decimals shown. Typed text that is not a chosen row is converted and looked up by
        // value.
        if (sel != wxNOT_FOUND && size_t(sel) < tabs.size()) {
            tabs.erase(tabs.begin() + sel);
        } else {
            wxTextCtrl probe(&dlg, wxID_ANY, combo->GetValue());
            probe.Hide();
            int32_t twips = rtf::kNoMeasure;
            if (ReadMeasure(&dlg, units, &probe, 0, rtf::kIndentLimit, twips) && twips != rtf::kNoMeasure)
                rtf::ClearTabStop(tabs, twips);
        }
        fill();
        combo->SetValue(wxEmptyString);
        update();
    });
    clearAll->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        tabs.clear();
        fill();
        update();
    });
    dlg.Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() != wxID_OK) {
            e.Skip();
            return;
        }
        // A typed position is set before the dialog closes.
        if (set->IsEnabled() && !doSet()) return;
        dlg.EndModal(wxID_OK);
    });
    if (dlg.ShowModal() != wxID_OK) return;
    ApplyToSelectedParagraphs([&tabs](rtf::ParaFormat& f) { f.tabs = tabs; });
}

// ---------------------------------------------------------------------------------------------
// Find and Replace

std::wstring CWordPadView::SearchText() const {
    // One character per control position: text as it is, anything else (a picture) as U+FFFC,
    // each paragraph ended by '\n'.
    std::wstring out;
    // An index in this string has to equal a position in the control, because FindNext and
    // ReplaceAll use the matches as positions. For "ab" with a picture after it, then a paragraph
    // "c", the text is a, b, U+FFFC, line end, c, line end, and the c is at 4 in both.
    for (wxRichTextObjectList::compatibility_iterator node = GetBuffer().GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        auto* para = wxDynamicCast(node->GetData(), wxRichTextParagraph);
        if (!para) continue;
        for (wxRichTextObjectList::compatibility_iterator c = para->GetChildren().GetFirst(); c; c = c->GetNext()) {
            wxRichTextObject* obj = c->GetData();
            if (auto* text = RichTextAs<wxRichTextPlainText>(obj))
                out += text->GetText().ToStdWstring();
            else
                out.append(size_t(std::max<long>(obj->GetRange().GetLength(), 0)), L'\uFFFC');
        }
        // The control counts the end of a paragraph as one position, so leaving this out would
        // shift each later paragraph by one more.
        out += L'\n';
    }
    return out;
}

namespace {

rtf::FindOptions OptionsOf(const wxFindReplaceData& data) {
    rtf::FindOptions o;
    const int flags = data.GetFlags();
    o.matchCase = (flags & wxFR_MATCHCASE) != 0;
    o.wholeWord = (flags & wxFR_WHOLEWORD) != 0;
    o.down = (flags & wxFR_DOWN) != 0;
    return o;
}

}  // namespace

// A read-only document gets the Find dialog even when Replace was asked for.
void CWordPadView::ShowFindDialog(bool replace) {
    if (replace && !IsEditable()) replace = false;
    // A selection within one line is what the user most likely looks for.
    const wxString selected = GetStringSelection();
    if (!selected.empty() && selected.find_first_of("\n\r") == wxString::npos) findData_.SetFindString(selected);
    if (findDialog_) {
        const bool isReplace = (findDialog_->GetWindowStyle() & wxFR_REPLACEDIALOG) != 0;
        if (isReplace == replace) {
            findDialog_->Raise();
            return;
        }
        // The kind of dialog is fixed when it is made, so changing between Find and Replace needs
        // a new one. The search text and options survive because they are kept in findData_, to
        // which each dialog holds a pointer.
        findDialog_->Destroy();
        findDialog_ = nullptr;
    }
    findDialog_ =
        new wxFindReplaceDialog(this, &findData_, RtfText(replace ? 47237 : 47236), replace ? wxFR_REPLACEDIALOG : 0);
    findDialog_->SetName(replace ? "ReplaceDialog" : "FindDialog");
    for (auto type : {wxEVT_FIND, wxEVT_FIND_NEXT, wxEVT_FIND_REPLACE, wxEVT_FIND_REPLACE_ALL, wxEVT_FIND_CLOSE})
        findDialog_->Bind(type, &CWordPadView::OnFindEvent, this);
    findDialog_->Show();
}

void CWordPadView::OnFindEvent(wxFindDialogEvent& e) {
    const wxEventType type = e.GetEventType();
    if (type == wxEVT_FIND_CLOSE) {
        if (findDialog_) findDialog_->Destroy();
        // Destroy removes the dialog later on its own, so the pointer has to be cleared now or the
        // next ShowFindDialog would use a dead window.
        findDialog_ = nullptr;
        SetFocus();
        return;
    }
    if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT)
        FindNext();
    else if (type == wxEVT_FIND_REPLACE)
        ReplaceCurrentAndFindNext();
    else if (type == wxEVT_FIND_REPLACE_ALL && ReplaceAll() == 0)
        TextNotFound();
}

void CWordPadView::TextNotFound() {
    // A handler set from outside takes the place of the bell and the modal message.
    if (onTextNotFound) {
        onTextNotFound();
        return;
    }
    wxBell();
    wxMessageBox(RtfText(65164), wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION,
                 findDialog_ ? static_cast<wxWindow*>(findDialog_) : this);
}

bool CWordPadView::FindNext() {
    const std::wstring what = findData_.GetFindString().ToStdWstring();
    if (what.empty()) return false;
    const rtf::FindOptions o = OptionsOf(findData_);
    const wxRichTextRange sel = GetSelectionRange();
    long from = GetInsertionPoint();
    // Searching down goes on from the end of the selection, so the match just found is not found
    // again; searching up goes on from its start.
    if (HasSelection()) from = o.down ? sel.GetEnd() : sel.GetStart();
    const size_t at = rtf::FindText(SearchText(), what, size_t(std::max(from, 0L)), o);
    if (at == std::wstring::npos) {
        TextNotFound();
        return false;
    }
    // The end given here is exclusive: a match of 3 characters at 5 is selected with 5 and 8. The
    // next search reads its starting point from this selection.
    SetSelection(long(at), long(at + what.size()));
    ShowPosition(long(at));
    return true;
}

namespace {

// The character format at a position, without the paragraph's.
wxRichTextAttr CharStyleAt(wxRichTextCtrl& ctrl, long position) {
    wxRichTextAttr attr;
    ctrl.GetStyle(position, attr);
    // Only the character flags stay set, so putting this style on other text cannot change its
    // paragraph's alignment or indents.
    attr.SetFlags(attr.GetFlags() & wxTEXT_ATTR_CHARACTER);
    return attr;
}

// Replaces [from, from + length) with `with`, in the format of the replaced text's first character.
void ReplaceRange(wxRichTextCtrl& ctrl, long from, long length, const wxString& with) {
    // The format has to be read before the removal, after which the character that carried it is
    // gone. An empty replacement just deletes the text.
    const wxRichTextAttr attr = CharStyleAt(ctrl, from);
    ctrl.Remove(from, from + length);
    if (with.empty()) return;
    ctrl.SetInsertionPoint(from);
    ctrl.WriteText(with);
    ctrl.SetStyleEx(wxRichTextRange(from, from + long(with.length())), attr, wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

}  // namespace

bool CWordPadView::ReplaceCurrentAndFindNext() {
    if (!IsEditable()) return false;
    const std::wstring what = findData_.GetFindString().ToStdWstring();
    if (what.empty()) return false;
    rtf::FindOptions o = OptionsOf(findData_);
    // The selection is replaced when it is a match; then the next match is selected.
    if (HasSelection()) {
        const wxRichTextRange sel = GetSelectionRange();
        const size_t start = size_t(sel.GetStart());
        const std::wstring text = SearchText();
        // Searches down whatever the user's direction is: a match exactly at the start of the
        // selection shows that the selected text fits, by the same rules for case and whole words.
        const rtf::FindOptions here{o.matchCase, o.wholeWord, true};
        if (size_t(sel.GetEnd() - sel.GetStart()) == what.size() && rtf::FindText(text, what, start, here) == start) {
            const wxString with = findData_.GetReplaceString();
            ReplaceRange(*this, long(start), long(what.size()), with);
            SelectNone();
            // Going down, the caret is put behind the new text so that a replacement containing
            // the search text is not matched again. Going up, it stays in front.
            SetInsertionPoint(long(start + (o.down ? with.length() : 0)));
            doc_.SetModified(true);
        }
    }
    return FindNext();
}

// All matches are found before anything is changed, so replacement text is never searched. Returns
// the number of replacements, with 0 also for a read-only control or an empty search text.
int CWordPadView::ReplaceAll() {
    if (!IsEditable()) return 0;
    const std::wstring what = findData_.GetFindString().ToStdWstring();
    if (what.empty()) return 0;
    const std::vector<size_t> matches = rtf::FindAllText(SearchText(), what, OptionsOf(findData_));
    if (matches.empty()) return 0;
    const wxString with = findData_.GetReplaceString();
    Freeze();
    SelectNone();
    // From the last to the first: the earlier positions stay valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        ReplaceRange(*this, long(*it), long(what.size()), with);
    // The caret after the last replacement.
    const long grown = long(with.length()) - long(what.size());
    // The earlier replacements have moved the last one. With matches at 2, 10 and 20, 3 characters
    // replaced by 5, grown is 2 and the caret goes to 20 + 2 * 2 + 5 = 29. This needs the matches
    // in rising order.
    SetInsertionPoint(long(matches.back()) + long(matches.size() - 1) * grown + long(with.length()));
    Thaw();
    doc_.SetModified(true);
    return int(matches.size());
}

// ---------------------------------------------------------------------------------------------
// Context menu and printing

void CWordPadView::OnContextMenu(wxContextMenuEvent&) {
    std::unique_ptr<wxMenu> menu = MakeContextMenu();
    PopupMenu(menu.get());
}

// The ids come from the same map as those of the Edit menu, so OnMenu and OnUpdateUi serve both
// menus without extra code.
std::unique_ptr<wxMenu> CWordPadView::MakeContextMenu() {
    auto menu = std::make_unique<wxMenu>();
    auto add = [&](int command, unsigned text) { menu->Append(RtfUiId(command), RtfText(text)); };
    add(kNewHex, 47213);
    add(kOpen, 47120);
    add(kOpenInEditor, 47256);
    menu->AppendSeparator();
    add(kUndo, 47121);
    add(kCut, 47112);
    add(kCopy, 47113);
    add(kPaste, 47114);
    add(kPasteSpecial, 47250);
    add(kClear, 47115);
    add(kSelectAll, 47116);
    menu->AppendSeparator();
    add(kFind, 47233);
    add(kFindNext, 47234);
    add(kReplace, 47235);
    add(kGoToLine, 47251);
    add(kGoToLastChange, 47252);
    menu->AppendSeparator();
    add(kFont, 47253);
    add(kBold, 47200);
    add(kItalic, 47201);
    add(kUnderline, 47202);
    add(kParagraph, 47208);
    add(kTabs, 47209);
    add(kDateTime, 47207);
    menu->AppendSeparator();
    add(kReload, 47214);
    add(kSave, 47254);
    add(kSaveAs, 47255);
    return menu;
}

void CWordPadView::PasteSpecial() {
    if (!IsEditable()) return;
    const wxString choices[] = {RtfText(47257), RtfText(47258)};
    // The prompt's text carries a mnemonic for its list; the dialog shows a prompt as it is.
    wxSingleChoiceDialog ask(this, wxStripMenuCodes(RtfText(47259), wxStrip_Mnemonics), RtfText(47260), 2, choices);
    // The list is made as tall as its two rows; its scroll bar needs more room than that.
    for (wxWindow* child : ask.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) {
            list->SetMinSize(wxSize(list->GetBestSize().x, ask.FromDIP(100)));
            ask.GetSizer()->SetSizeHints(&ask);
        }
    if (ask.ShowModal() != wxID_OK) return;
    // The first choice is the normal paste with formats; the second inserts just the characters,
    // which take on the format at the caret.
    if (ask.GetSelection() == 0) {
        PasteRtf();
        return;
    }
    wxString text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) text = data.GetText();
        wxTheClipboard->Close();
    }
    if (text.empty()) return;
    if (HasSelection()) DeleteSelection();
    WriteText(text);
}

// The dialog starts with the font and colour of the first selected character, or of the caret's
// position.
void CWordPadView::FontDialog() {
    const long at = HasSelection() ? GetSelectionRange().GetStart() : GetInsertionPoint();
    wxRichTextAttr attr;
    GetStyle(at, attr);
    wxFontData data;
    if (attr.HasFont()) data.SetInitialFont(attr.GetFont());
    data.SetColour(attr.HasTextColour() ? attr.GetTextColour() : *wxBLACK);
    data.EnableEffects(true);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK) return;
    const wxFont font = dialog.GetFontData().GetChosenFont();
    if (!font.IsOk()) return;
    wxRichTextAttr chosen;
    chosen.SetFont(font);
    chosen.SetTextColour(dialog.GetFontData().GetColour());
    // A selection is changed at once and marks the document. Without one no text changes, so the
    // document is not marked.
    if (HasSelection()) {
        SetStyleEx(GetSelectionRange(), chosen, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
        doc_.SetModified(true);
    } else {
        BeginStyle(chosen);  // what is typed next
    }
}

void CWordPadView::GoToLine() {
    // At least one line, so that the range offered by the number dialog is never empty.
    const long lines = std::max(1, GetNumberOfLines());
    long column = 0, current = 0;
    PositionToXY(GetInsertionPoint(), &column, &current);
    const long line = wxGetNumberFromUser(RtfText(47261), RtfText(47262), RtfText(47263),
                                          std::clamp(current + 1, 1L, lines), 1, lines, this);
    // Cancel comes back as -1 and ends here. Lines are counted from 1 for the user and from 0 in
    // the control, hence the line - 1 below.
    if (line < 1) return;
    const long position = XYToPosition(0, line - 1);
    if (position < 0) return;
    SetInsertionPoint(position);
    ShowPosition(position);
    ShowCaretPosition(position);
}

void CWordPadView::GoToLastChange() {
    if (lastChange_ < 0) return;
    // Text may have been deleted or reloaded since the change, so the remembered position is
    // limited to the present end.
    const long position = std::min(lastChange_, GetLastPosition());
    SetInsertionPoint(position);
    ShowPosition(position);
    ShowCaretPosition(position);
}

void CWordPadView::SaveAsChosenFile() {
    // The document asks for the name (the file dialog asks before it replaces a file); a
    // cancelled or failed save keeps the document as it was.
    if (!doc_.SaveAs()) return;
    ShowStatus();
    // The window (its tab) is named after the file that Save now writes.
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<wxFrame*>(w)) {
            frame->SetTitle(orv::gui::ShownFileName(doc_.displayPath.empty() ? doc_.path : doc_.displayPath));
            break;
        }
}

bool CWordPadView::Printing(bool preview, bool prompt) {
    const wxString title = orv::gui::ShownText(doc_.Title());
    const std::array<int32_t, 4> margins =
        host_.printMargin ? host_.printMargin() : std::array<int32_t, 4>{1800, 1440, 1800, 1440};
    if (preview) {
        // The preview needs one printout to show and a second to print from its window. It owns
        // both, so deleting p after a failure frees them as well.
        auto* p = new wxPrintPreview(new WordPadPrintout(GetBuffer(), title, margins),
                                     new WordPadPrintout(GetBuffer(), title, margins), &WordPadPrintData());
        if (!p->IsOk()) {
            delete p;
            return false;
        }
        orv::gui::ShowPrintPreview(p, this, title);
        return true;
    }
    // The dialog works on a copy of the shared print data; the choice made in it has to be copied
    // back after printing, or it would be lost.
    wxPrintDialogData dialogData(WordPadPrintData());
    wxPrinter printer(&dialogData);
    WordPadPrintout printout(GetBuffer(), title, margins);
    const bool printed = printer.Print(this, &printout, prompt);
    // The dialog's printer and paper are the editor's from now on; every window hears of it.
    WordPadPrintData() = printer.GetPrintDialogData().GetPrintData();
    if (host_.printerChanged) host_.printerChanged();
    return printed;
}

}  // namespace orv::docviewers
