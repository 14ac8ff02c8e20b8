/*
 * Extends the toolkit's file chooser with an extra place, a preview pane and a typed name that
 * follows the file type. A new selection goes from the panel's update event through the dialog's
 * OnFileNameChange, which filters it, to SetPreviewFile, which queues it for a worker thread. The
 * decoded image returns to the UI thread through CallAfter and ends in Deliver, which drops it
 * when a newer request has been made. Panel and worker share the Loader, which outlives the panel
 * while the worker or a posted result still holds it. The GTK parts are connected in ShowModal,
 * before the base class blocks until the dialog closes.
 */
#include "ui/PictureFileDialog.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "common/FileTypeCodes.h"
#include "common/PathHelpers.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "filelist/PictureThumbnails.h"
#include "imaging/LoadDispatch.h"
#include "platform/profile/Profile.h"
#include "ui/core/FileNameFilter.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ui {

namespace fs = std::filesystem;

namespace {

constexpr int kPaneWidth = 200;
constexpr int kPaneHeight = 150;

// The dialog being built: the extra control's creator is a plain function.
thread_local BXFileDialog* g_building = nullptr;

std::vector<std::string> FilterDescriptions(const wxString& filter) {
    std::vector<std::string> out;
    // A filter string alternates descriptions and patterns: "PNG|*.png|JPEG|*.jpg" gives "PNG" and
    // "JPEG", so a position here equals the chooser's filter index. The 0 turns off wxSplit's
    // escape character, and a last part without a partner is dropped.
    const wxArrayString parts = wxSplit(filter, '|', 0);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back(orv::gui::TextFromToolkit(parts[i]));
    return out;
}

fs::path ToPath(const wxString& s) { return orv::gui::PathFromToolkit(s); }

}  // namespace

// One worker decodes the newest selection; a newer one waits in `pending` and replaces any older
// one not yet begun. The panel goes away before the worker may: results reach it only while
// `panel` is set, which the UI thread alone reads and clears.
struct PicturePreviewPanel::Loader {
    // Guards pending, running and generation.
    std::mutex mutex;
    std::optional<std::pair<uint64_t, fs::path>> pending;
    bool running = false;
    // Number of the newest request; the first one gets 1. Deliver compares it with the number its
    // result carries.
    uint64_t generation = 0;
    wxSize box;
    PicturePreviewPanel* panel = nullptr;  // UI thread only

    static void Start(const std::shared_ptr<Loader>& self, const fs::path& file) {
        std::lock_guard lock(self->mutex);
        self->pending = std::make_pair(++self->generation, file);
        // A running worker will find the new job when it next looks at pending. Testing and
        // setting the flag under one lock keeps it to a single worker.
        if (self->running) return;
        self->running = true;
        // The thread is detached and never joined, so its copy of the shared pointer is what keeps
        // the Loader alive once the panel is gone.
        std::thread([self] { self->Run(); }).detach();
    }

    void Run() {
        for (;;) {
            std::pair<uint64_t, fs::path> job;
            wxSize size;
            {
                std::lock_guard lock(mutex);
                if (!pending) {
                    // Cleared under the same lock that found pending empty. Otherwise Start could
                    // leave a job in between, see a worker still running, and the job would wait
                    // until the next selection.
                    running = false;
                    return;
                }
                job = std::move(*pending);
                pending.reset();
                size = box;
            }
            // Decoding runs without the lock, so a slow file does not hold up the UI thread in
            // Start.
            std::unique_ptr<wxImage> image = Decode(job.second, size);
            // wxImage is plain memory: made here, turned into a bitmap on the UI thread.
            auto shared = std::shared_ptr<wxImage>(image.release());
            // A decode that ends while the program quits has no one to tell.
            wxAppConsole* app = wxTheApp;
            if (!app) continue;
            // Runs later on the UI thread. The closure must be copyable, hence the shared image,
            // and it holds the Loader so that reading panel stays valid even after the panel's
            // destructor has cleared it.
            app->CallAfter([keep = selfRef.lock(), gen = job.first, file = job.second, shared] {
                if (!keep || !keep->panel) return;
                keep->panel->Deliver(gen, file, shared ? std::make_unique<wxImage>(*shared) : nullptr);
            });
        }
    }

    static std::unique_ptr<wxImage> Decode(const fs::path& file, wxSize box) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) return nullptr;
        uint16_t code = FileTypeOf(file);
        // When the first lookup gives no type, the first signature found in the file's content
        // decides; with neither there is no preview.
        if (code == 0) {
            const std::vector<uint16_t> sniffed = img::SniffImageSignatures(file);
            if (!sniffed.empty()) code = sniffed.front();
        }
        if (code == 0) return nullptr;
        std::unique_ptr<RgbaImage> rgba;
        // This runs on the worker, where an exception that got out would end the program, so a
        // file that fails to decode becomes a null image.
        try {
            // Asks for 4 pixels less than the box each way, at least 1: a box of 200 x 150 gives
            // 196 x 146.
            rgba = LoadPictureFitted(file, code, std::max(1, box.x - 4), std::max(1, box.y - 4));
        } catch (const std::exception&) {
            return nullptr;
        }
        if (!rgba || rgba->width == 0 || rgba->height == 0) return nullptr;
        // The loop below reads four bytes for each pixel, so a shorter buffer is refused first:
        // 196 x 146 is 28616 pixels and needs 114464 bytes.
        const size_t n = size_t(rgba->width) * rgba->height;
        if (rgba->pixels.size() < n * 4) return nullptr;
        // The false skips clearing the image; the loop writes every byte of it.
        auto image = std::make_unique<wxImage>(int(rgba->width), int(rgba->height), false);
        unsigned char* rgb = image->GetData();
        // Copies four-byte pixels into three-byte ones and leaves out the alpha: pixel 2 goes from
        // bytes 8 to 10 to bytes 6 to 8.
        for (size_t i = 0; i < n; ++i) {
            rgb[i * 3] = rgba->pixels[i * 4];
            rgb[i * 3 + 1] = rgba->pixels[i * 4 + 1];
            rgb[i * 3 + 2] = rgba->pixels[i * 4 + 2];
        }
        return image;
    }

    // Weak because a shared pointer to itself would keep the Loader from ever being freed. Locking
    // it in Run works since the thread holds a shared one.
    std::weak_ptr<Loader> selfRef;
};

// ---- the preview panel ------------------------------------------------------------------------

PicturePreviewPanel::PicturePreviewPanel(wxWindow* parent, BXFileDialog* dialog)
    : wxPanel(parent, wxID_ANY), dialog_(dialog), loader_(std::make_shared<Loader>()) {
    // Can be set only now, when the shared pointer that owns the Loader exists.
    loader_->selfRef = loader_;
    loader_->panel = this;
    loader_->box = wxSize(kPaneWidth, kPaneHeight);
    previewBox_ = new wxCheckBox(this, 4102, orv::gui::ToolkitText(::LoadResourceText(4111)));
    previewBox_->SetValue(plat::AppProfile().GetInt("Open File", "Preview", 0) != 0);
    previewBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        plat::AppProfile().WriteInt("Open File", "Preview", previewBox_->GetValue() ? 1 : 0);
        // Turned on, the pane shows the current selection.
        if (previewBox_->GetValue() && !lastSelection_.empty()) {
            const wxString again = lastSelection_;
            // With the remembered name cleared, the next update event takes the selection as new
            // again. A file already loaded is not decoded twice, as SetPreviewFile ignores an
            // unchanged path.
            lastSelection_.clear();
            dialog_->OnFileNameChange(again);
        }
        pane_->Refresh();
    });
    pane_ = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxSize(kPaneWidth, kPaneHeight));
    pane_->SetMinSize(wxSize(kPaneWidth, kPaneHeight));
    // Needed by the buffered DC in the paint handler, which therefore fills the background itself.
    pane_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    pane_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(pane_);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.Clear();
        const wxSize s = pane_->GetClientSize();
        // A sunken frame: shadow at the top and left, highlight at the bottom and right.
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(0, s.y - 1, 0, 0);
        dc.DrawLine(0, 0, s.x - 1, 0);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(s.x - 1, 0, s.x - 1, s.y - 1);
        dc.DrawLine(0, s.y - 1, s.x, s.y - 1);
        // The bitmap is kept while the box is off and only not drawn, so it can come back at once.
        if (!PreviewOn() || !shown_.IsOk()) return;
        // The area inside the frame, in which the picture is centred. A pane of 200 x 150 leaves
        // 198 x 147 from (1, 2), so a picture of 196 x 100 is drawn at (2, 25).
        const wxRect target(1, 2, s.x - 2, s.y - 3);
        dc.DrawBitmap(shown_, target.x + (target.width - shown_.GetWidth()) / 2,
                      target.y + (target.height - shown_.GetHeight()) / 2);
    });
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(previewBox_, 0, wxALIGN_TOP | wxALL, 4);
    sizer->Add(pane_, 0, wxALL, 4);
    SetSizerAndFit(sizer);
    Bind(wxEVT_UPDATE_UI, &PicturePreviewPanel::OnUpdateUI, this);
}

// Results still on their way find a null pointer and are dropped, so closing need not wait for the
// worker. This must run on the UI thread, where panel is read.
PicturePreviewPanel::~PicturePreviewPanel() { loader_->panel = nullptr; }

bool PicturePreviewPanel::PreviewOn() const { return previewBox_->GetValue(); }

void PicturePreviewPanel::OnUpdateUI(wxUpdateUIEvent&) {
    // The toolkit's dialog tells its extra control of each change of the selection this way.
    const wxString selected = dialog_->GetCurrentlySelectedFilename();
    // Update events also come when nothing changed, so only a different name goes on to the
    // dialog.
    if (selected == lastSelection_) return;
    lastSelection_ = selected;
    dialog_->OnFileNameChange(selected);
}

void PicturePreviewPanel::SetPreviewFile(const fs::path& file) {
    if (file == file_) return;
    file_ = file;
    // The old picture goes at once, so it does not stand under the new selection while that one
    // loads.
    shown_ = wxBitmap();
    pane_->Refresh();
    loader_->box = pane_->GetClientSize();
    Loader::Start(loader_, file);
}

void PicturePreviewPanel::Deliver(uint64_t generation, const fs::path& file, std::unique_ptr<wxImage> image) {
    // Counts results that are dropped just below as well, so this is loads finished and not
    // pictures shown.
    ++loadsDone_;
    {
        std::lock_guard lock(loader_->mutex);
        if (generation != loader_->generation || file != file_) return;  // a newer selection wins
    }
    // A null image, from a file that did not decode, leaves the pane empty.
    shown_ = image && image->IsOk() ? wxBitmap(*image) : wxBitmap();
    pane_->Refresh();
}

// ---- the dialog -------------------------------------------------------------------------------

BXFileDialog::BXFileDialog(bool open, bool showPreview, FifthPlace fifthPlace, const wxString& initialFolder,
                           const wxString& fileName, long style, const wxString& callerFolder, bool followTypeChanges,
                           const wxString& filter, wxWindow* parent, const wxString& title)
    : wxFileDialog(parent, title, initialFolder, fileName, filter, style | (open ? wxFD_OPEN : wxFD_SAVE)),
      showPreview_(showPreview),
      fifthPlace_(fifthPlace),
      callerFolder_(ToPath(callerFolder)),
      followTypeChanges_(followTypeChanges),
      filterTexts_(FilterDescriptions(filter)) {
    if (showPreview_) {
        // CreateExtra receives nothing but the parent window, so it finds its dialog through this
        // pointer.
        g_building = this;
        SetExtraControlCreator(&BXFileDialog::CreateExtra);
    }
}

BXFileDialog::~BXFileDialog() {
    // The handler was given this dialog as its data, so it must not fire once the dialog is gone.
    if (filterHandler_ && GetHandle()) g_signal_handler_disconnect(GetHandle(), filterHandler_);
}

wxWindow* BXFileDialog::CreateExtra(wxWindow* parent) {
    BXFileDialog* self = g_building;
    // Taken once, so a later call cannot attach a panel to the wrong dialog.
    g_building = nullptr;
    if (!self) return nullptr;
    // The parent window owns the panel; preview_ only points to it.
    self->preview_ = new PicturePreviewPanel(parent, self);
    return self->preview_;
}

fs::path BXFileDialog::FifthPlaceFolder() const {
    switch (fifthPlace_) {
    case FifthPlace::UserData: return GetUserDataFolder();
    case FifthPlace::CallerFolder: return callerFolder_;
    case FifthPlace::None: break;
    }
    return {};
}

fs::path BXFileDialog::PreviewFile() const { return preview_ ? preview_->PreviewFile() : fs::path(); }

void BXFileDialog::OnFileNameChange(const wxString& selected) {
    if (!preview_ || selected.empty()) return;
    fs::path path = ToPath(selected);
    // Folders and names without an extension leave the pane as it is.
    std::error_code ec;
    if (!path.has_extension() || fs::is_directory(path, ec)) return;
    // With the box off the selection is not passed on; ticking the box sends it again.
    if (!preview_->PreviewOn()) return;
    // A symbolic link shows what it points to; a broken one shows nothing.
    const fs::path target = fs::canonical(path, ec);
    // A path that cannot be resolved goes on as it is, and Decode then finds no regular file
    // there.
    preview_->SetPreviewFile(ec ? path : target);
}

void BXFileDialog::OnTypeChange(int filterIndex) {
    // The index is -1 when the chooser has no current filter, or one that is not in its list.
    if (!followTypeChanges_ || filterIndex < 0 || size_t(filterIndex) >= filterTexts_.size()) return;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(GetHandle());
    // Only a chooser that saves has a name the user types.
    if (!chooser || gtk_file_chooser_get_action(chooser) != GTK_FILE_CHOOSER_ACTION_SAVE) return;
    // GTK returns a new string that the caller must free, so it is copied first; freeing null is
    // allowed.
    gchar* current = gtk_file_chooser_get_current_name(chooser);
    const std::string name = current ? current : "";
    g_free(current);
    // The toolkit's name box is no filter: an empty name stays empty instead of becoming "*.ext".
    if (name.empty()) return;
    const std::string renamed = RewriteNameForFilter(name, filterTexts_[size_t(filterIndex)]);
    // A name that already suits the type is left alone in the box.
    if (renamed != name) gtk_file_chooser_set_current_name(chooser, renamed.c_str());
}

void BXFileDialog::ConnectToolkit() {
    GtkWidget* widget = GetHandle();
    // Checked before the cast, as the steps below call the GTK chooser directly.
    if (!widget || !GTK_IS_FILE_CHOOSER(widget)) return;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
    const fs::path fifth = FifthPlaceFolder();
    // The user data folder is where the program keeps its files: made when it is missing.
    if (fifthPlace_ == FifthPlace::UserData && !fifth.empty()) CreateDirectoryPath(fifth.native());
    std::error_code ec;
    // Once: the toolkit lists a folder added again as a second place (the dialog shown twice).
    const std::vector<fs::path> places = ShortcutFolders();
    if (!fifth.empty() && fs::is_directory(fifth, ec) &&
        std::find(places.begin(), places.end(), fifth) == places.end()) {
        // GTK allocates the error on failure and the caller frees it. The dialog then just opens
        // without the extra place.
        GError* error = nullptr;
        if (!gtk_file_chooser_add_shortcut_folder(chooser, fifth.c_str(), &error) && error) g_error_free(error);
    }
    // ShowModal may run again on the same dialog. A second connection would call OnTypeChange
    // twice for a change and lose the first handler's id.
    if (!filterHandler_) {
        // The plus turns the lambda, which captures nothing, into the plain function pointer that
        // a GTK callback needs.
        auto changed = +[](GObject* object, GParamSpec*, gpointer data) {
            auto* self = static_cast<BXFileDialog*>(data);
            GtkFileChooser* fc = GTK_FILE_CHOOSER(object);
            GtkFileFilter* current = gtk_file_chooser_get_filter(fc);
            GSList* filters = gtk_file_chooser_list_filters(fc);
            const int index = current ? g_slist_index(filters, current) : -1;
            // The list is the caller's but the filters in it are not, so only the list is freed.
            g_slist_free(filters);
            self->OnTypeChange(index);
        };
        filterHandler_ = g_signal_connect_after(widget, "notify::filter", G_CALLBACK(changed), this);
    }
}

std::vector<fs::path> BXFileDialog::ShortcutFolders() const {
    std::vector<fs::path> out;
    GtkWidget* widget = GetHandle();
    if (!widget || !GTK_IS_FILE_CHOOSER(widget)) return out;
    GSList* list = gtk_file_chooser_list_shortcut_folders(GTK_FILE_CHOOSER(widget));
    for (GSList* i = list; i; i = i->next) out.emplace_back(static_cast<const char*>(i->data));
    // Here the strings belong to the caller too; they were copied into paths above.
    g_slist_free_full(list, g_free);
    return out;
}

int BXFileDialog::ShowModal() {
    // Comes first because the base call returns only when the dialog has closed.
    ConnectToolkit();
    return wxFileDialog::ShowModal();
}

}  // namespace orv::ui
