// The ZIP engine's message callbacks over message boxes.
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <future>

#include "ovmessage/OVMessage.h"
#include "ovmessage/core/MessageCallbacks.h"
#include "ovmessage/core/MessageTexts.h"
#include "common/gui/ToolkitText.h"

namespace orv::ovmessage {

namespace {

// Gives the wx flag for an icon; None adds no bits, so the flags built in ShowBox stay as they
// are.
long IconFlag(BoxButtons::Icon icon) {
    switch (icon) {
    case BoxButtons::Icon::Error: return wxICON_ERROR;
    case BoxButtons::Icon::Question: return wxICON_QUESTION;
    case BoxButtons::Icon::Warning: return wxICON_WARNING;
    case BoxButtons::Icon::Information: return wxICON_INFORMATION;
    case BoxButtons::Icon::None: break;
    }
    return 0;
}

// Shows the box on the UI thread and answers the ID of the button chosen.
int ShowBox(wxWindow* owner, const std::string& text, uint32_t style, bool ownerless) {
    BoxButtons b = ButtonsOfStyle(style);
    long flags = IconFlag(b.icon);
    // A null owner means no owner, not the application's top window.
    if (!owner && ownerless) flags |= wxDIALOG_NO_PARENT;
    // Up to three buttons are mapped onto the sets wxMessageDialog offers. A pair that does not
    // start with IDYES, say Retry and Cancel, borrows OK and Cancel and gets its own labels below.
    flags |= b.count == 1                        ? wxOK
             : b.count == 2 && b.ids[0] == IDYES ? wxYES_NO
             : b.count == 2                      ? wxOK | wxCANCEL
                                                 : wxYES_NO | wxCANCEL;
    wxMessageDialog box(owner, orv::gui::ToolkitText(text), orv::gui::ToolkitText(LibraryText(kTextCaption)), flags);
    if (b.count == 2 && b.ids[0] != IDYES) box.SetOKCancelLabels(b.labels[0], b.labels[1]);
    if (b.count == 3) box.SetYesNoCancelLabels(b.labels[0], b.labels[1], b.labels[2]);
    int r = box.ShowModal();
    // Turns the wx result back into a position in b.ids. With three buttons No is 1 and Cancel is
    // 3 - 1 = 2; with two, Cancel is 2 - 1 = 1. Any other result gives -1, which ends as escapeId.
    int pos = (r == wxID_OK || r == wxID_YES) ? 0 : r == wxID_NO ? 1 : r == wxID_CANCEL ? b.count - 1 : -1;
    // A single button is the answer however the box was closed.
    if (b.count == 1) pos = 0;
    return pos >= 0 ? b.ids[pos] : b.escapeId;
}

class WxPrompter final : public MessagePrompter {
public:
    // Here a null owner is passed on as a real choice: the box gets no parent at all.
    int Box(void* owner, const std::string& text, uint32_t style) override {
        return OnUiThread([&] { return ShowBox(static_cast<wxWindow*>(owner), text, style, true); });
    }
    // Uses the application's top window as owner; if there is none, the choice of a parent is left
    // to the toolkit.
    int StandardBox(const std::string& text, uint32_t style) override {
        return OnUiThread([&] { return ShowBox(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, style, false); });
    }

private:
    template <typename F>
    static int OnUiThread(F&& show) {
        // With no application nothing can be shown, so the answer is what escaping from a plain OK
        // box would give.
        if (!wxTheApp) return ButtonsOfStyle(MB_OK).escapeId;
        // The UI thread has to show the box directly: queueing it and then waiting would block the
        // very loop that should run it.
        if (wxIsMainThread()) return show();
        // A worker waits for the UI thread to show the box and answer.
        std::promise<int> answer;
        auto result = answer.get_future();
        // Capturing by reference works because this frame stays blocked in get() until the value
        // is set. The UI thread must keep dispatching events meanwhile; if it is itself waiting
        // for this worker, neither goes on.
        wxTheApp->CallAfter([&] { answer.set_value(show()); });
        return result.get();
    }
};

}  // namespace

}  // namespace orv::ovmessage

using orv::archives::ZipEngineOperation;

// The prompter holds no state, so each call makes its own and calls from several threads share
// nothing through it.
OV_EXPORT int32_t MessageDisplayAdd(uint32_t type, uint32_t style, int32_t a, int32_t b, uint32_t, uint32_t,
                                    ZipEngineOperation* operation) {
    orv::ovmessage::WxPrompter prompter;
    return orv::ovmessage::DisplayAdd(prompter, type, style, a, b, operation);
}

OV_EXPORT int32_t MessageDisplayExtract(uint32_t type, uint32_t style, int32_t a, int32_t b, uint32_t, uint32_t,
                                        ZipEngineOperation* operation) {
    orv::ovmessage::WxPrompter prompter;
    return orv::ovmessage::DisplayExtract(prompter, type, style, a, b, operation);
}

// The argument order differs from the other two callbacks: the type comes second and no style is
// passed on.
OV_EXPORT int32_t MessageDisplayFIZI(uint32_t, uint32_t type, int32_t a, int32_t b, uint32_t, uint32_t, uint32_t) {
    orv::ovmessage::WxPrompter prompter;
    return orv::ovmessage::DisplayFizi(prompter, type, a, b);
}
