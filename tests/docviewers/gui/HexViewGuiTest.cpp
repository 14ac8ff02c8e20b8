// The hex view in a real frame: keys, clicks and commands handed to the window, the clipboard
// exchanged with xclip, a 10 GiB sparse file, printing to PDF read back by pdftotext.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/dcgraph.h>
#include <wx/dcscreen.h>
#include <wx/graphics.h>
#include <wx/print.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <random>

#include "app/core/CommandIds.h"
#include "common/gui/PrintPreviewHome.h"
#include "docviewers/HexDoc.h"
#include "docviewers/HexLayout.h"
#include "docviewers/gui/HexView.h"
#include "docviewers/gui/HexViewer.h"
#include "tests/docviewers/gui/WatchedFileCases.h"
#include "tests/support/GuiPump.h"
#include "common/Notifier.h"
#include "tests/docviewers/HexTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::docviewers;
using orv::test::ScratchDir;
using orv::test::hex::Quote;
using orv::test::hex::RunTool;

namespace {

class QuietNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({orv::NoticeAnswer::No, {}}); }
    std::vector<std::string> shown;
};

class Owner : public HexDocOwner {
public:
    orv::Notifier& GetNotifier() override { return notifier; }
    bool NotifyChange() const override { return false; }
    bool AutoReload() const override { return false; }
    bool ReadOnly() const override { return readOnly; }
    void PostToUi(std::function<void()> fn) override { wxTheApp->CallAfter(std::move(fn)); }
    QuietNotifier notifier;
    bool readOnly = false;
};

class HexViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C");
        ResetPrintableBytes();
        orv::SetNotifier(&owner.notifier);
    }
    void Show(const std::filesystem::path& file) {
        ASSERT_TRUE(doc.Open(file));
        frame = new wxFrame(nullptr, wxID_ANY, "hex", wxDefaultPosition, wxSize(900, 500));
        HexViewHost host;
        host.setStatusText = [this](wxWindow*, int pane, const wxString& t) { panes[pane] = t.utf8_string(); };
        view = new CHexView(frame, doc, host, nullptr);
        frame->Show();
        frame->SetClientSize(880, 16 * 20);
        Pump();
        view->UpdateLayout();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        Pump();
        orv::SetNotifier(nullptr);
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    }
    void Key(int code, bool shift = false, bool ctrl = false) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.m_shiftDown = shift;
        e.m_controlDown = ctrl;
        e.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(e);
    }
    void Char(wxChar c) {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = c < 0x80 ? static_cast<int>(c) : static_cast<int>(WXK_NONE);
        e.m_uniChar = c;
        e.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(e);
    }
    void Click(int cellX, int row, bool shift = false) {
        const HexMetrics& m = view->Metrics();
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = cellX * m.charWidth + m.charWidth / 2;
        down.m_y = row * m.lineHeight + m.lineHeight / 2;
        down.m_shiftDown = shift;
        down.m_leftDown = true;
        down.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.m_x = down.m_x;
        up.m_y = down.m_y;
        up.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(up);
    }
    // The Edit menu's answer for a command: enabled, disabled, or not the view's (nullopt).
    std::optional<bool> MenuState(int command) {
        wxUpdateUIEvent e(orv::app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }));
        e.SetEventObject(view);
        if (!view->GetEventHandler()->ProcessEvent(e) || !e.GetSetEnabled()) return std::nullopt;
        return e.GetEnabled();
    }
    std::vector<uint8_t> All() {
        std::vector<uint8_t> v(doc.Length());
        doc.GetBytes(0, v.data(), v.size());
        return v;
    }

    ScratchDir dir;
    Owner owner;
    COrvixHexDoc doc{owner};
    wxFrame* frame = nullptr;
    CHexView* view = nullptr;
    std::map<int, std::string> panes;
};

}  // namespace

TEST_F(HexViewTest, KeysClicksTypingAndStatus) {
    std::vector<uint8_t> bytes(16 * 3 + 4);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x30 + i);
    orv::test::WriteFile(dir / "f", std::string(bytes.begin(), bytes.end()));
    Show(dir / "f");
    EXPECT_EQ(panes[0], "52 bytes");
    // The painted rows are the dump's lines.
    uint8_t b[16];
    doc.GetBytes(48, b, 16);
    EXPECT_EQ(view->RowText(3).hex, FormatHexLine(48, b, 4, 8).hex);

    // A new view's caret is in the address column; Tab goes to the hex column, again to the characters.
    Key(WXK_RIGHT);
    EXPECT_EQ(view->State().caret, 0u);
    Key(WXK_TAB);
    EXPECT_EQ(view->State().column, kColHigh);
    Key(WXK_RIGHT);
    Key(WXK_RIGHT);
    EXPECT_EQ(view->State().caret, 1u);
    EXPECT_EQ(panes[1], "Off 1");
    // Typing hex digits: upper case is ignored.
    Char('A');
    Char('a');
    Char('b');
    EXPECT_EQ(All()[1], 0xAB);
    EXPECT_TRUE(doc.IsModified());
    // A click on the blank after the 16th byte lands on the line's first character.
    Click(11 + 3 * 15, 1);
    EXPECT_EQ(view->State().caret, 16u);
    EXPECT_EQ(view->State().column, kColChar);
    Char(0x20AC);  // refused
    Char('Z');
    EXPECT_EQ(All()[16], 'Z');
    // Shift+click selects; Delete (Clear) removes the selection.
    Click(57 + 4, 1, true);
    EXPECT_EQ(view->State().Lower(), 17u);
    EXPECT_EQ(view->State().Higher(), 20u);
    EXPECT_TRUE(view->RunCommand(hexcmd::kClear));
    EXPECT_EQ(doc.Length(), 49u);
    EXPECT_EQ(panes[0], "49 bytes");
    // Font size steps stop at 6.
    for (int i = 0; i < 10; ++i) view->RunCommand(hexcmd::kFontSmaller);
    EXPECT_EQ(view->FontSize(), 6);
    // Save writes the edits.
    EXPECT_TRUE(doc.Save());
    EXPECT_EQ(orv::test::ReadFile(dir / "f").size(), 49u);
    // Ctrl+S saves as well, as the toolbar's Save button does.
    Key(WXK_HOME, false, true);
    Key(WXK_TAB);
    Char('7');
    Char('e');
    ASSERT_TRUE(doc.IsModified());
    Key('S', false, true);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(orv::test::ReadFile(dir / "f")[0], '\x7e');
    Char('2');
    Char('1');
    ASSERT_TRUE(view->RunCommand(hexcmd::kSave));
    EXPECT_EQ(orv::test::ReadFile(dir / "f")[1], '\x21');
}

TEST_F(HexViewTest, ReadOnlyStopsEveryChangeButCopy) {
    orv::test::WriteFile(dir / "f", "0123456789abcdef");
    owner.readOnly = true;
    Show(dir / "f");
    Key(WXK_TAB);
    Key(WXK_RIGHT, true);
    Key(WXK_RIGHT, true);
    ASSERT_TRUE(view->State().HasSelection());
    Char('f');
    Key(WXK_INSERT);
    Char(WXK_BACK);
    view->RunCommand(hexcmd::kSelectAll);
    EXPECT_FALSE(view->IsCommandEnabled(hexcmd::kCut));
    EXPECT_FALSE(view->IsCommandEnabled(hexcmd::kClear));
    EXPECT_FALSE(view->IsCommandEnabled(hexcmd::kPaste));
    EXPECT_TRUE(view->IsCommandEnabled(hexcmd::kCopy));
    view->RunCommand(hexcmd::kClear);
    view->RunCommand(hexcmd::kCut);
    EXPECT_EQ(doc.Length(), 16u);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(HexViewTest, EditMenuFollowsSelectionAndReadOnly) {
    orv::test::WriteFile(dir / "f", "0123456789abcdef");
    Show(dir / "f");
    struct Row {
        int command;
        bool noSelection, selection, readOnlySelection;
    };
    const Row rows[] = {
        {hexcmd::kCopy, false, true, true},     {hexcmd::kCut, false, true, false},
        {hexcmd::kClear, false, true, false},   {hexcmd::kPaste, true, true, false},
        {hexcmd::kSelectAll, true, true, true}, {hexcmd::kUndo, false, false, false},
        {hexcmd::kSave, true, true, true},
    };
    auto check = [&](const char* when, bool Row::*expected) {
        for (const Row& r : rows) EXPECT_EQ(MenuState(r.command), r.*expected) << when << ", command " << r.command;
    };
    check("nothing selected", &Row::noSelection);
    view->RunCommand(hexcmd::kSelectAll);
    check("all selected", &Row::selection);
    owner.readOnly = true;
    check("read only", &Row::readOnlySelection);
    // A command of another window is left to it.
    EXPECT_EQ(MenuState(4014), std::nullopt);
}

// The file chooser of Save As, answered as a user would: a path typed and Save pressed, or Cancel.
class ChooserAnswer : public wxModalDialogHook {
public:
    std::filesystem::path path;  // empty: Cancel
    int shown = 0;
    long style = 0;

protected:
    int Enter(wxDialog* dialog) override {
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        if (!chooser) return wxID_CANCEL;
        ++shown;
        style = chooser->GetWindowStyle();
        if (path.empty()) return wxID_CANCEL;
        chooser->SetPath(wxString(path.c_str(), *wxConvFileName));
        for (int i = 0; i < 200 && chooser->GetPath().empty(); ++i) {
            wxYield();
            wxMilliSleep(10);
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Save As from the view's context menu and from the viewer's Edit menu, as the program makes
// them: the chosen file gets the bytes with the edits and the document goes on with it; the first
// file keeps its bytes; Cancel writes nothing; a name that cannot be written is said and the
// document stays with its file.
TEST_F(HexViewTest, SaveAsWritesTheChosenFile) {
    orv::test::WriteFile(dir / "first.bin", "0123456789abcdef");
    Show(dir / "first.bin");
    const int saveAs = orv::app::ProgramCommandIds().UiId(hexcmd::kSaveAs, [] { return wxWindow::NewControlId(); });
    std::unique_ptr<wxMenu> context(CHexView::MakeContextMenu());
    ASSERT_NE(context->FindItem(saveAs), nullptr) << "the context menu has no Save As";
    orv::app::ViewerRegistry viewers;
    RegisterHexViewer(viewers);
    std::unique_ptr<wxMenu> edit(static_cast<wxMenu*>(viewers[orv::app::ViewerKind::Hex].makeEditMenu()));
    ASSERT_NE(edit->FindItem(saveAs), nullptr) << "the Edit menu has no Save As";
    EXPECT_EQ(MenuState(hexcmd::kSaveAs), true);
    auto choose = [&] {
        wxCommandEvent e(wxEVT_MENU, saveAs);
        e.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(e);
    };
    Key(WXK_TAB);
    Char('7');
    Char('e');
    ASSERT_TRUE(doc.IsModified());

    ChooserAnswer answer;
    answer.Register();
    choose();  // Cancel
    EXPECT_EQ(answer.shown, 1);
    EXPECT_TRUE(answer.style & wxFD_OVERWRITE_PROMPT) << "the chooser must ask before replacing a file";
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.path, dir / "first.bin");

    answer.path = dir / std::string(300, 'n');  // longer than a name may be
    choose();
    EXPECT_EQ(answer.shown, 2);
    ASSERT_FALSE(owner.notifier.shown.empty());
    EXPECT_NE(owner.notifier.shown.back().find("cannot be saved"), std::string::npos) << owner.notifier.shown.back();
    EXPECT_EQ(doc.path, dir / "first.bin");
    EXPECT_TRUE(doc.IsModified());

    answer.path = dir / "copy \xe9.bin";  // a name that is not UTF-8
    choose();
    answer.Unregister();
    EXPECT_EQ(answer.shown, 3);
    EXPECT_EQ(orv::test::ReadFile(answer.path), "~123456789abcdef");
    EXPECT_EQ(orv::test::ReadFile(dir / "first.bin"), "0123456789abcdef");
    EXPECT_EQ(doc.path, answer.path);
    EXPECT_FALSE(doc.IsModified());
    // Save goes on into the new file.
    Char('2');
    Char('1');
    ASSERT_TRUE(view->RunCommand(hexcmd::kSave));
    EXPECT_EQ(orv::test::ReadFile(answer.path), "~!23456789abcdef");
    EXPECT_EQ(orv::test::ReadFile(dir / "first.bin"), "0123456789abcdef");
}

TEST_F(HexViewTest, EditMenuPrintPreviewShowsThePages) {
    orv::test::WriteFile(dir / "f", "0123456789abcdef");
    Show(dir / "f");
    // The viewer's Edit menu, as the program makes it, carries Print File Preview.
    orv::app::ViewerRegistry viewers;
    RegisterHexViewer(viewers);
    std::unique_ptr<wxMenu> menu(static_cast<wxMenu*>(viewers[orv::app::ViewerKind::Hex].makeEditMenu()));
    ASSERT_TRUE(menu);
    wxMenuItem* preview = nullptr;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSeparator() && orv::app::ProgramCommandIds().CommandOf(item->GetId()) == hexcmd::kPrintPreview)
            preview = item;
    ASSERT_NE(preview, nullptr) << "no Print File Preview in the hex viewer's Edit menu";
    EXPECT_EQ(preview->GetItemLabelText(), "Print Preview");
    EXPECT_EQ(MenuState(hexcmd::kPrintPreview), true);
    // Chosen, the item's id reaches the view and the preview of its pages opens.
    ASSERT_FALSE(orv::gui::IsPrintPreviewOpen());
    wxCommandEvent chosen(wxEVT_MENU, preview->GetId());
    chosen.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(chosen);
    Pump();
    EXPECT_TRUE(orv::gui::IsPrintPreviewOpen());
    orv::gui::CloseOpenPrintPreviews();
    Pump();
}

TEST_F(HexViewTest, TenGibSparseFileEndAndFind) {
    const auto f = dir / "ten";
    const uint64_t size = 10ull << 30;
    ASSERT_TRUE(orv::test::hex::MakeSparseFile(f, "10G", "NEEDLE", size - 100));
    Show(f);
    EXPECT_EQ(panes[0], "10,737,418,240 bytes");
    Key(WXK_END, false, true);
    EXPECT_EQ(view->State().caret, size - 1);
    const int rows = view->VisibleLines();
    EXPECT_EQ(view->State().firstLine, size / 16 - static_cast<uint64_t>(rows));
    EXPECT_EQ(view->RowText(rows - 1).address, "27FFFFFF0");
    // The scroll bar's positions cover the whole file.
    wxScrollWinEvent top(wxEVT_SCROLLWIN_THUMBTRACK, 0, wxVERTICAL);
    view->GetEventHandler()->ProcessEvent(top);
    EXPECT_EQ(view->State().firstLine, 0u);
    // Copy of everything is refused with a message; Find walks the hole to the bytes.
    view->RunCommand(hexcmd::kSelectAll);
    view->RunCommand(hexcmd::kCopy);
    ASSERT_EQ(owner.notifier.shown.size(), 1u);
    view->MutableState().ClearSelection();
    view->MutableState().caret = size - 5000;
    view->StartFind({'N', 'E', 'E', 'D', 'L', 'E'}, true);
    EXPECT_EQ(view->State().Lower(), size - 100);
    EXPECT_EQ(view->State().Higher(), size - 94);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // libasan's; GCC ships no header for it
#endif

namespace {

// Memory the process holds in KiB: its resident size, or under AddressSanitizer (whose
// quarantine keeps freed blocks resident for a while) the bytes allocated and not yet freed.
long HeldKiB() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

}  // namespace

TEST_F(HexViewTest, PagingTenGibReadsLittleAndStaysSmall) {
    const auto f = dir / "ten";
    ASSERT_TRUE(orv::test::hex::MakeSparseFile(f, "10G", "END", (10ull << 30) - 3));
    Show(f);
    const auto& source = doc.Data().Source();
    ASSERT_TRUE(source);
    // Each screen is painted and its rows formatted, as a paint does (the window may be covered).
    auto paint = [&] {
        view->Update();
        for (int r = 0; r < view->VisibleLines(); ++r) view->RowText(r);
    };
    paint();
    const long heldBefore = HeldKiB();
    const uint64_t fetchedBefore = source->BytesFetched();
    // 80 pages down from the top, then 80 up from the end, each painted.
    for (int i = 0; i < 80; ++i) {
        Key(WXK_PAGEDOWN);
        paint();
    }
    Key(WXK_END, false, true);
    for (int i = 0; i < 80; ++i) {
        Key(WXK_PAGEUP);
        paint();
    }
    const uint64_t paged = source->BytesFetched() - fetchedBefore;
    EXPECT_LT(paged, 1u << 20);
    // The thumb dragged across the whole file in 40 steps: every screen is read, nothing is kept.
    const int range = view->GetScrollRange(wxVERTICAL);
    for (int i = 0; i <= 40; ++i) {
        wxScrollWinEvent drag(wxEVT_SCROLLWIN_THUMBTRACK, int(int64_t(range) * i / 40), wxVERTICAL);
        view->GetEventHandler()->ProcessEvent(drag);
        paint();
    }
    EXPECT_GT(source->BytesFetched() - fetchedBefore, paged);
    EXPECT_LT(HeldKiB() - heldBefore, 32 * 1024);
    std::printf("paging read %llu bytes; thumb sweep read %llu bytes; memory grew %ld KiB\n",
                static_cast<unsigned long long>(paged),
                static_cast<unsigned long long>(source->BytesFetched() - fetchedBefore - paged),
                HeldKiB() - heldBefore);
}

namespace {

// Runs a command while the event loop serves the clipboard; its output.
std::string RunServed(const std::string& command, const std::function<void()>& pump) {
    std::string out;
    std::atomic<bool> done{false};
    std::thread t([&] {
        out = RunTool(command);
        done = true;
    });
    for (int i = 0; i < 2000 && !done; ++i) {
        pump();
        wxMilliSleep(5);
    }
    t.join();
    return out;
}

}  // namespace

TEST_F(HexViewTest, ClipboardWithXclip) {
    if (!orv::test::HaveTool("/usr/bin/xclip")) ORV_SKIP_MISSING() << "xclip missing";
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    bytes[3] = 0;
    orv::test::WriteFile(dir / "f", std::string(bytes.begin(), bytes.end()));
    Show(dir / "f");
    // Bytes 2..9 from the hex column.
    Click(9 + 3 * 2, 0);
    Click(9 + 3 * 9, 0, true);
    view->RunCommand(hexcmd::kCopy);
    const std::string binary =
        RunServed("timeout 10 /usr/bin/xclip -o -selection clipboard -t BinaryData", [this] { Pump(); });
    EXPECT_EQ(binary, std::string(bytes.begin() + 2, bytes.begin() + 10));
    const std::string text =
        RunServed("timeout 10 /usr/bin/xclip -o -selection clipboard -t UTF8_STRING", [this] { Pump(); });
    EXPECT_EQ(text, "0E 00 1C 23 2A 31 38 3F ");
    // Cut removes what reached the clipboard.
    view->RunCommand(hexcmd::kCut);
    EXPECT_EQ(doc.Length(), 32u);

    // Bytes placed by xclip paste exactly, NUL and 0xFF included, at the caret.
    std::thread server([&] {
        RunTool(
            "printf '\\000\\001\\377A' | timeout 5 /usr/bin/xclip -i -quiet -loops 2 -selection clipboard -t "
            "BinaryData "
            ">/dev/null 2>&1");
    });
    // xclip takes the clipboard over: the toolkit hears of it through the event loop.
    for (int i = 0; i < 60; ++i) {
        Pump();
        wxMilliSleep(5);
    }
    Click(9, 0);  // byte 0, high digit
    view->RunCommand(hexcmd::kPaste);
    server.join();
    const auto all = All();
    ASSERT_EQ(all.size(), 36u);
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 4), (std::vector<uint8_t>{0, 1, 0xFF, 'A'}));
    EXPECT_EQ(all[4], bytes[0]);
}

TEST_F(HexViewTest, PrintsToPdfThatPdftotextReads) {
    if (!orv::test::HaveTool("/usr/bin/pdftotext")) ORV_SKIP_MISSING() << "pdftotext missing";
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('a' + i);
    orv::test::WriteFile(dir / "f", std::string(bytes.begin(), bytes.end()));
    Show(dir / "f");
    // The printout draws on an A4 PDF page through cairo (the printing system is not needed).
    const auto pdf = dir / "out.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    {
        wxGCDC dc(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
        std::unique_ptr<wxPrintout> printout(view->MakePrintout());
        printout->SetDC(&dc);
        const wxSize screen = wxScreenDC().GetPPI();
        printout->SetPPIScreen(screen.x, screen.y);
        printout->SetPPIPrinter(72, 72);
        printout->SetPageSizePixels(595, 842);
        printout->SetPageSizeMM(210, 297);
        printout->SetPaperRectPixels(wxRect(0, 0, 595, 842));
        printout->OnPreparePrinting();
        printout->OnBeginPrinting();
        int minPage = 0, maxPage = 0, from = 0, to = 0;
        printout->GetPageInfo(&minPage, &maxPage, &from, &to);
        EXPECT_EQ(maxPage, 1);
        ASSERT_TRUE(printout->OnBeginDocument(1, 1));
        EXPECT_TRUE(printout->OnPrintPage(1));
        printout->OnEndDocument();
        printout->OnEndPrinting();
    }
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    const std::string text = RunTool("/usr/bin/pdftotext -layout " + Quote(pdf) + " -");
    // pdftotext places words by their position: runs of blanks compare as one.
    auto squeeze = [](std::string t) {
        t.erase(std::unique(t.begin(), t.end(), [](char a, char b) { return a == ' ' && b == ' '; }), t.end());
        return t;
    };
    EXPECT_NE(squeeze(text).find(squeeze(FormatPrintLine(0, bytes.data(), 16, 8))), std::string::npos) << text;
    EXPECT_NE(squeeze(text).find(squeeze(FormatPrintLine(1, bytes.data() + 16, 4, 8))), std::string::npos) << text;
    EXPECT_NE(text.find("00000010    71 72 73 74"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
    // The second line shows four bytes and no separator.
    EXPECT_EQ(text.find("78 -"), std::string::npos) << text;
}

// With "Notify file changes" on, the window says when another program deletes or renames its
// file; with it off, it keeps quiet, as the option stands when the file changes.
TEST_F(HexViewTest, AFileDeletedOrRenamedByAnotherProgramIsSaid) {
    orv::test::WatchedKind kind{orv::app::ViewerKind::Hex, 502, ".bin", std::string("\x01\x02hex"),
                                [](orv::app::ViewerRegistry& registry, std::function<bool()> notify) {
                                    HexViewerOptions options;
                                    options.notifyChange = std::move(notify);
                                    RegisterHexViewer(registry, std::move(options));
                                }};
    orv::test::CheckDeletedOrRenamedFileIsSaid(kind, dir.Path(), owner.notifier.shown, [this] { Pump(); });
}
