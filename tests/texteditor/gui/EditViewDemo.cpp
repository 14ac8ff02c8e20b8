// A plain frame around one edit view, for looking at it by hand and for screenshots:
//   EditViewDemo FILE [--c|--html] [--wrap] [--whitespace] [--marks] [--select L1:C1-L2:C2]
//                     [--top LINE] [--size WxH] [--font PX] [--preview] [--drop X,Y] [--log-keys]
//                     [--shot PNG]   (paints the client area into PNG and quits)
// --log-keys prints each released key, the command it ran and the caret's line.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/parsers/SyntaxParser.h"

namespace {

// Opens one file in a frame around an edit view, applies the command line's options to that view
// and hands over to the event loop. Options are read in two passes, since the frame needs its size
// before the view exists and the others need the view with its text connected. The drop, the
// preview and the screenshot are queued with CallAfter, so they run only once OnInit has returned
// and events are served. The buffer belongs to the app object because the view goes on using it
// after OnInit.
class DemoApp : public wxApp {
public:
    bool OnInit() override {
        // Registers the PNG handler, without which SaveFile for --shot would fail.
        wxInitAllImageHandlers();
        if (argc < 2) {
            std::fprintf(stderr, "usage: EditViewDemo FILE [options]\n");
            return false;
        }
        std::string path = argv[1].utf8_string();
        if (!m_buffer.ReadTextFile(path)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return false;
        }
        int width = 900, height = 600;
        // The second pass matches neither --size nor its value, so both are passed over there. A
        // value such as "800" sets the width alone and leaves the height at 600.
        for (int i = 2; i < argc; ++i) {
            wxString a = argv[i];
            if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i].utf8_str(), "%dx%d", &width, &height);
        }
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(path), wxDefaultPosition, wxSize(width, height));
        auto* window = new orv::CEditViewWindow(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(window, 1, wxEXPAND);
        frame->SetSizer(sizer);
        orv::CCrystalEditView& view = window->View();
        view.ConnectBuffer(&m_buffer);
        bool preview = false;
        int dropX = -1, dropY = -1;
        wxString shot;
        // Options take effect in the order given, and unknown words are ignored.
        for (int i = 2; i < argc; ++i) {
            wxString a = argv[i];
            if (a == "--c") view.SetParseFunction(orv::ColorizeLineC);
            if (a == "--html") view.SetParseFunction(orv::ColorizeLineHtml);
            if (a == "--wrap") view.SetWordWrap(true);
            if (a == "--whitespace") view.SetWhitespaceShown(true);
            if (a == "--preview") preview = true;
            if (a == "--shot" && i + 1 < argc) shot = argv[++i];
            // By the time a key is released its key-down has been handled, so the line printed is
            // the one the command left the caret on.
            if (a == "--log-keys")
                window->Bind(wxEVT_KEY_UP, [window](wxKeyEvent& e) {
                    orv::CCrystalEditView& v = window->View();
                    const char* line = v.QueryLineText(v.QueryCaretPos().y);
                    std::printf("key %d command %d line \"%.*s\"\n", e.GetKeyCode(), window->LastKeyCommand(),
                                v.QueryLineLength(v.QueryCaretPos().y), line ? line : "");
                    std::fflush(stdout);
                    e.Skip();
                });
            if (a == "--drop" && i + 1 < argc) std::sscanf(argv[++i].utf8_str(), "%d,%d", &dropX, &dropY);
            if (a == "--font" && i + 1 < argc) view.SetBaseFont("Courier New", std::atoi(argv[++i].utf8_str()));
            if (a == "--top" && i + 1 < argc) view.ScrollTopToLine(std::atoi(argv[++i].utf8_str()));
            if (a == "--marks") {
                // One line for each of the 15 margin symbols.
                const uint32_t flags[] = {0x10000, 0x20000, 0x40000};
                // Shared by all the loops below, so each symbol gets the next line. A text of 5
                // lines shows the three flags and numbered bookmarks 1 and 2.
                int line = 0;
                for (uint32_t f : flags)
                    if (line < m_buffer.QueryLineCount()) m_buffer.ChangeLineFlag(line++, f, true, false);
                for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
                    if (line < m_buffer.QueryLineCount())
                        m_buffer.ChangeLineFlag(line++, orv::LINE_NUMBERED_BOOKMARK(n), true, false);
                if (line < m_buffer.QueryLineCount()) m_buffer.ChangeLineFlag(line++, orv::LINE_BOOKMARK, true, false);
                if (line < m_buffer.QueryLineCount()) m_buffer.ChangeLineFlag(line++, 0x100000, true, false);
            }
            if (a == "--select" && i + 1 < argc) {
                int l1 = 0, c1 = 0, l2 = 0, c2 = 0;
                // Numbers are used as given, counting from 0, with the column first in a position:
                // "2:4-3:0" selects from {4, 2} to {0, 3}. Anything short of four numbers selects
                // nothing.
                if (std::sscanf(argv[++i].utf8_str(), "%d:%d-%d:%d", &l1, &c1, &l2, &c2) == 4) {
                    view.SetAnchor({c1, l1});
                    view.SetSelectionRange({c1, l1}, {c2, l2});
                    view.MoveCaretTo({c2, l2});
                }
            }
        }
        frame->Show();
        window->SetFocus();
        if (dropX >= 0) window->CallAfter([window, dropX, dropY] { window->Drop().OnDragOver(true, dropX, dropY, 0); });
        if (preview) window->CallAfter([window] { window->PrintOrPreview(true); });
        // Queued last, so a requested drop has been applied before the picture is taken.
        if (!shot.empty())
            window->CallAfter([window, frame, shot] {
                wxSize size = window->GetClientSize();
                wxBitmap bitmap(size.x, size.y, 24);
                {
                    // The inner scope ends the DC, which must let go of the bitmap before it is
                    // converted.
                    wxMemoryDC dc(bitmap);
                    window->PaintTo(dc, wxRect(size));
                }
                bitmap.ConvertToImage().SaveFile(shot, wxBITMAP_TYPE_PNG);
                frame->Destroy();
            });
        return true;
    }

private:
    orv::CCrystalTextBuffer m_buffer;
};

}  // namespace

wxIMPLEMENT_APP(DemoApp);
