#include "common/gui/ShellProgress.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>

#include <set>
#include "common/gui/ShownText.h"

namespace orv {

namespace {
constexpr int kRange = 1000;
constexpr int kLineWidth = 420;  // pixels a compacted line may take

// The toolkit's progress dialog yields to the active event loop. With none active (before the
// main loop runs, or where events are pumped by hand) it makes a loop of its own and deletes it
// with itself, even while a pump inside that loop is still under way, which then runs on in freed
// memory: a dialog let go from an event of that pump crashed it. Instead a loop kept for the life
// of the process is made active while such dialogs are up, so the toolkit makes none.
struct StandInLoop {
    static wxEventLoopBase* Loop() {
        static wxEventLoopBase* const loop = new wxEventLoop;  // never deleted: a pump may still be in it
        return loop;
    }
    static std::set<const void*>& Users() {
        static std::set<const void*> users;
        return users;
    }
    // Before `user` makes its dialog.
    static void Acquire(const void* user) {
        wxEventLoopBase* const active = wxEventLoopBase::GetActive();
        if (active && active != Loop()) return;
        if (!active) wxEventLoopBase::SetActive(Loop());
        Users().insert(user);
    }
    // After `user` deleted its dialog.
    static void Release(const void* user) {
        if (Users().erase(user) && Users().empty() && wxEventLoopBase::GetActive() == Loop())
            wxEventLoopBase::SetActive(nullptr);
    }
};
}  // namespace

CStaticFont::CStaticFont(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos, const wxSize& size,
                         long style)
    : wxStaticText(parent, id, label, pos, size, style) {
    wxFont font = parent ? parent->GetFont() : GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    SetFont(font);
    SetForegroundColour(textColor_);
}

void CStaticFont::SetColors(const wxColour& text, const wxColour& alt, bool useAlt) {
    textColor_ = text;
    altTextColor_ = alt;
    useAltColor_ = useAlt;
    SetForegroundColour(useAltColor_ ? altTextColor_ : textColor_);
    Refresh();
}

ShellProgressDialog::ShellProgressDialog() = default;

ShellProgressDialog::~ShellProgressDialog() { Stop(); }

void ShellProgressDialog::SetTitle(const std::string& title) {
    title_ = title;
    if (dialog_) dialog_->SetTitle(gui::ShownText(title_));
}

void ShellProgressDialog::SetCancelMsg(const std::string& text) { cancelText_ = text; }

void ShellProgressDialog::SetLine(int line, const std::string& text, bool compactPath) {
    if (line < 1 || line > 2) return;
    lines_[line - 1] = gui::ShownText(text);
    compact_[line - 1] = compactPath;
    Show();
}

void ShellProgressDialog::SetPathLine(int line, const std::filesystem::path& path) {
    if (line < 1 || line > 2) return;
    lines_[line - 1] = gui::ShownPath(path);
    compact_[line - 1] = true;
    Show();
}

wxString ShellProgressDialog::ShownMessage() const {
    wxString message;
    for (int i = 0; i < 2; ++i) {
        wxString line = lines_[i];
        if (compact_[i] && dialog_)
            line = wxControl::Ellipsize(line, wxClientDC(dialog_.get()), wxELLIPSIZE_MIDDLE, kLineWidth);
        if (i) message += "\n";
        message += line;
    }
    return message;
}

std::string ShellProgressDialog::Message() const { return ShownMessage().utf8_string(); }

bool ShellProgressDialog::StartModal(wxWindow* parent) {
    if (dialog_) return true;
    cancelled_ = false;
    StandInLoop::Acquire(this);
    // Two lines of room from the start: the dialog keeps the size it was made with.
    dialog_ = std::make_unique<wxProgressDialog>(gui::ShownText(title_), wxString(' ', 70) + "\n ", kRange, parent,
                                                 wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
    Show();
    return true;
}

void ShellProgressDialog::Show() {
    if (!dialog_) return;
    if (cancelled_) {
        dialog_->Update(value_, wxString::FromUTF8(cancelText_));
        return;
    }
    if (!dialog_->Update(value_, ShownMessage())) cancelled_ = true;
}

void ShellProgressDialog::SetProgress(uint64_t done, uint64_t total) {
    total_ = total;
    SetProgress(done);
}

void ShellProgressDialog::SetProgress(uint64_t done) {
    value_ = total_ == 0 ? 0 : int(std::min<uint64_t>(done, total_) * kRange / total_);
    Show();
}

bool ShellProgressDialog::HasUserCancelled() {
    if (!dialog_) return false;
    if (!cancelled_ && dialog_->WasCancelled()) cancelled_ = true;
    if (cancelled_) Show();
    return cancelled_;
}

void ShellProgressDialog::Stop() {
    if (!dialog_) return;
    dialog_->Hide();
    dialog_.reset();
    StandInLoop::Release(this);
}

}  // namespace orv
