/*
 * Extracts whole archives, or chosen entries of one archive, on a detached worker thread while a
 * modeless dialog stays usable. Build fetches the controls, fills them from the profile and lists
 * the entries given to the constructor; otherwise Open can list a single archive later.
 * StartExtract takes a snapshot of settings, positions and records for the worker, whose questions
 * come back through AskOnUiThread and whose result is posted to Finished. Functions posted to the
 * UI thread check the window token before they touch the dialog, and Running() and listingBusy_
 * keep listing and extraction from overlapping.
 */
#include "archives/gui/UnzipFilesDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <thread>

#include "archives/ArchiveListing.h"
#include "archives/ArchiveViewModel.h"
#include "archives/ZipCommandRecords.h"
#include "archives/ZipEngine.h"
#include "archives/gui/SmallDialogs.h"
#include "archives/gui/ZipListView.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "common/gui/BrowseFolderDlg.h"
#include "common/gui/HelpPages.h"
#include "platform/paths/XdgDirs.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace fs = std::filesystem;

namespace orv::archives::gui {

namespace {

constexpr const char* kUnzipSection = "unzip";
constexpr int kUnzipHelpTopic = 3991;
// The list's five columns and the view model's column each shows.
constexpr int kListColumns[5] = {kColName, kColExt, kColFolder, kColModified, kColSize};
constexpr int kDefaultWidths[5] = {100, 50, 125, 75, 50};

wxString FromPath(const fs::path& p) { return orv::gui::ShownPath(p); }

}  // namespace

// The dialog's entry list: a virtual report list over a view model of the archive's records.
class CUnzipEntryList : public wxListView {
public:
    explicit CUnzipEntryList(wxWindow* parent)
        : wxListView(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 220), wxLC_REPORT | wxLC_VIRTUAL) {}

    // Takes ownership of a model that must not be null. The item count has to be set with the
    // model, because the virtual list asks OnGetItemText for rows up to that count.
    void SetModel(std::unique_ptr<ArchiveViewModel> model) {
        model_ = std::move(model);
        model_->SetAllDirections(1);
        SetItemCount(long(model_->RowCount()));
        Refresh();
    }
    ArchiveViewModel* Model() { return model_.get(); }
    // A column outside the five, such as the -1 the toolkit reports for the empty part of the
    // header, is ignored. The direction is read after SortBy, so the arrow shows the order now in
    // force.
    void SortByListColumn(int column) {
        if (!model_ || column < 0 || column >= 5) return;
        model_->SortBy(kListColumns[column]);
        ShowSortIndicator(column, model_->Direction(kListColumns[column]) > 0);
        Refresh();
    }

private:
    wxString OnGetItemText(long item, long column) const override {
        if (!model_ || column < 0 || column >= 5) return {};
        return orv::gui::ShownText(model_->ColumnText(size_t(item), kListColumns[column]));
    }
    std::unique_ptr<ArchiveViewModel> model_;
};

CUnzipFilesDlg::CUnzipFilesDlg(wxWindow* parent, const ArchiveGuiContext& context, std::vector<fs::path> archives)
    : context_(context), archives_(std::move(archives)) {
    Build(parent);
}

// A non-null listing, not the positions, makes this an entry extraction: with a listing and no
// positions the run still goes through ExtractEntries, and with a null listing the dialog acts as
// for one whole archive.
CUnzipFilesDlg::CUnzipFilesDlg(wxWindow* parent, const ArchiveGuiContext& context, const fs::path& archive,
                               int32_t kind, std::shared_ptr<const ListingBlock> listing, std::vector<size_t> positions)
    : context_(context), archives_{archive}, kind_(kind), listing_(std::move(listing)), given_(std::move(positions)) {
    givenEntries_ = listing_ != nullptr;
    Build(parent);
}

// Both constructors call this last, because the state of Open and the filling of the list depend
// on archives_, listing_ and givenEntries_. The controls must be fetched before LoadSettings,
// which writes into them.
void CUnzipFilesDlg::Build(wxWindow* parent) {
    InitArchiveResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_UNZIP_FILES");
    folder_ = XRCCTRL(*this, "IDC_FOLDER", wxTextCtrl);
    folderBox_.Attach(folder_);
    dos_ = XRCCTRL(*this, "IDC_DOS", wxCheckBox);
    incpath_ = XRCCTRL(*this, "IDC_INCPATH", wxCheckBox);
    subfolder_ = XRCCTRL(*this, "IDC_SUBFOLDER", wxCheckBox);
    overwrite_ = XRCCTRL(*this, "IDC_OVERWRITE", wxRadioBox);
    SetUpWorkerControls(XRCCTRL(*this, "IDC_PROGRESS", wxGauge), XRCCTRL(*this, "IDC_STATUS", wxStaticText));
    open_ = XRCCTRL(*this, "IDC_OPEN", wxButton);
    extract_ = XRCCTRL(*this, "IDC_EXTRACT", wxButton);
    wxWindow* holder = FindWindow("IDC_ENTRIES");
    list_ = new CUnzipEntryList(holder ? holder : this);
    wxXmlResource::Get()->AttachUnknownControl("IDC_ENTRIES", list_, this);
    list_->GetParent()->Hide();  // the list's holder, until Open shows it
    SetIcon(wxArtProvider::GetIcon(wxART_HARDDISK, wxART_FRAME_ICON));
    const wxString headers[5] = {
        orv::gui::ToolkitText(LoadResourceText(136)), orv::gui::ToolkitText(LoadResourceText(65036)),
        orv::gui::ToolkitText(LoadResourceText(65041)), orv::gui::ToolkitText(LoadResourceText(65039)),
        orv::gui::ToolkitText(LoadResourceText(65037))};
    for (int i = 0; i < 5; ++i) {
        // Widths are kept under size1 to size5, one more than the column index: column 0 reads
        // size1 and falls back to 100.
        int width = context_.profile
                        ? context_.profile->GetInt(kUnzipSection, "size" + std::to_string(i + 1), kDefaultWidths[i])
                        : kDefaultWidths[i];
        list_->AppendColumn(headers[i], wxLIST_FORMAT_LEFT, width);
    }
    LoadSettings();
    if (archives_.size() != 1 || givenEntries_) open_->Disable();
    if (givenEntries_) {
        ListingContext ctx;
        ctx.listing.kind = kind_;
        ctx.listing.count = int32_t(listing_->size());
        ListingBlock copy(listing_->size());
        copy.Entries() = listing_->Entries();
        ctx.ListingBlockHandle = std::move(copy);
        auto model = std::make_unique<ArchiveViewModel>();
        model->Load(ctx);
        list_->SetModel(std::move(model));
    }
    Bind(wxEVT_BUTTON, &CUnzipFilesDlg::OnExtract, this, XRCID("IDC_EXTRACT"));
    Bind(wxEVT_BUTTON, &CUnzipFilesDlg::OnOpen, this, XRCID("IDC_OPEN"));
    Bind(wxEVT_BUTTON, &CUnzipFilesDlg::OnBrowse, this, XRCID("IDC_BROWSE"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(this, kUnzipHelpTopic); }, wxID_HELP);
    list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { list_->SortByListColumn(e.GetColumn()); });
    Fit();
    CentreOnParent();
}

void CUnzipFilesDlg::LoadSettings() {
    UnzipSettings s;
    if (plat::Profile* p = context_.profile) {
        s.dos = p->GetInt(kUnzipSection, "dos", 0) != 0;
        s.incpath = p->GetInt(kUnzipSection, "incpath", 1) != 0;
        s.subfolder = p->GetInt(kUnzipSection, "subfolder", 0) != 0;
        s.folder = KeptFolder(p->GetString(kUnzipSection, "folder", ""));
        // The value must name one of the four choices, so a stored 7 becomes 3 and a stored -1
        // becomes 0.
        s.overwrite = std::clamp(p->GetInt(kUnzipSection, "overwrite", 0), 0, 3);
    }
    ApplySettings(s);
}

void CUnzipFilesDlg::ApplySettings(const UnzipSettings& s) {
    dos_->SetValue(s.dos);
    incpath_->SetValue(s.incpath);
    subfolder_->SetValue(s.subfolder);
    folderBox_.Set(s.folder);
    overwrite_->SetSelection(std::clamp(s.overwrite, 0, 3));
}

UnzipSettings CUnzipFilesDlg::Settings() const {
    UnzipSettings s;
    s.dos = dos_->GetValue();
    s.incpath = incpath_->GetValue();
    s.subfolder = subfolder_->GetValue();
    s.folder = folderBox_.Get().native();
    s.overwrite = overwrite_->GetSelection();
    return s;
}

void CUnzipFilesDlg::SaveSettings() {
    plat::Profile* p = context_.profile;
    if (!p) return;
    UnzipSettings s = Settings();
    for (int i = 0; i < 5 && i < list_->GetColumnCount(); ++i)
        p->WriteInt(kUnzipSection, "size" + std::to_string(i + 1), list_->GetColumnWidth(i));
    p->WriteInt(kUnzipSection, "dos", s.dos);
    p->WriteInt(kUnzipSection, "incpath", s.incpath);
    p->WriteInt(kUnzipSection, "subfolder", s.subfolder);
    // A folder that is going to be removed at exit is not remembered; the entry stored earlier
    // stays as it was.
    if (!IsRemovedAtExit(s.folder)) p->WriteString(kUnzipSection, "folder", s.folder);
    p->WriteInt(kUnzipSection, "overwrite", s.overwrite);
}

void CUnzipFilesDlg::ShowList() {
    if (listShown_) return;
    listShown_ = true;
    list_->GetParent()->Show();
    list_->Show();
    Layout();
    Fit();
}

void CUnzipFilesDlg::OnOpen(wxCommandEvent&) {
    // listingBusy_ covers the time the listing thread works, which Running() does not know of.
    if (Running() || listingBusy_ || archives_.empty()) return;
    ShowList();
    open_->Disable();
    listingBusy_ = true;
    status_->SetLabel(FromPath(archives_.front()));
    std::weak_ptr<WindowToken> token = token_;
    fs::path archive = archives_.front();
    // The thread works on its own copy of the path and a shared context. It carries `this` just to
    // hand it on to the posted function, which uses it on the UI thread after the token check.
    // CloseDialog drops the token on that same thread, so it can't expire between the check and
    // the use.
    std::thread([this, token, archive] {
        auto ctx = std::make_shared<ListingContext>();
        bool ok = ListArchive(*ctx, archive, kArchiveDetect);
        wxTheApp->CallAfter([this, token, ctx, ok] {
            if (token.expired()) return;
            listingBusy_ = false;
            status_->SetLabel(orv::gui::ToolkitText(LoadResourceText(65220)));
            if (!ok) return;
            auto model = std::make_unique<ArchiveViewModel>();
            kind_ = ctx->listing.kind;
            if (model->Load(*ctx)) {
                // This pointer does not own the block: the model does, and the list keeps the
                // model from the next line on. StartExtract puts a copy of the records in its
                // place before a worker reads them.
                listing_ = std::shared_ptr<const ListingBlock>(model->Block(), [](const ListingBlock*) {});
                list_->SetModel(std::move(model));
            }
        });
    }).detach();
}

void CUnzipFilesDlg::OnBrowse(wxCommandEvent&) {
    std::string start = folderBox_.Get().native();
    if (start.empty()) start = plat::HomeFolder().native();
    const std::string chosen = BrowseForFolder(this, LoadResourceText(56), start, true);
    if (!chosen.empty()) folderBox_.Set(chosen);  // Cancel keeps the field
}

void CUnzipFilesDlg::OnExtract(wxCommandEvent&) { StartExtract(); }

void CUnzipFilesDlg::StartExtract() {
    // Calls that don't come from the button are held off here too: a second run would replace the
    // first one's progress sink, and Cancel would no longer reach the first.
    if (Running() || listingBusy_ || archives_.empty()) return;
    UnzipSettings settings = Settings();
    // Chosen entries: the given ones, or the rows selected in the list Open showed.
    std::vector<size_t> positions;
    // Stays false when Open's list has no selected row; the run then takes the whole archive.
    bool entries = givenEntries_;
    if (givenEntries_) {
        positions = given_;
    } else if (listShown_ && list_->Model() && list_->GetSelectedItemCount() > 0) {
        // Rows follow the current sorting, so each is turned into its record's position through
        // the model. GetNextSelected gives -1 after the last one, which ends the loop.
        for (long row = list_->GetFirstSelected(); row >= 0; row = list_->GetNextSelected(row))
            if (auto pos = list_->Model()->PositionAt(size_t(row))) positions.push_back(*pos);
        entries = true;
    }
    if (entries && list_->Model() && list_->Model()->Block()) {
        // A private copy for the worker: the list may be sorted or closed meanwhile.
        auto copy = std::make_shared<ListingBlock>(list_->Model()->Block()->size());
        copy->Entries() = list_->Model()->Block()->Entries();
        listing_ = copy;
    }
    extract_->Disable();
    std::weak_ptr<WindowToken> token = token_;
    auto progress = StartRun();
    auto archives = archives_;
    auto listing = entries ? listing_ : nullptr;
    const int32_t kind = kind_;
    auto openedFolders = openedFolders_;
    // The shared pointer to the progress sink is captured because the run and `cancel` hold raw
    // pointers into it; the sink thus outlives the run even when the dialog is gone.
    std::thread([this, token, progress, archives, listing, positions, settings, kind, openedFolders] {
        ExtractRun run(settings, progress.get());
        run.SetArchiveFolders(openedFolders);
        // A ZIP archive's failure shows as the engine's message box (without an owner: this
        // dialog may close while the run ends).
        run.SetMessageCallback(GetZipMessageBoxes().extract, nullptr);
        const std::atomic<bool>* cancel = &progress->CancelFlag();
        run.SetCodeQuestion([this, token, cancel](const std::string& prompt) {
            auto a =
                AskOnUiThread<CodeAnswer>([this, prompt] { return AskDecryptionCode(this, prompt); }, token, cancel);
            // No answer, because the run was cancelled or the window closed, counts as Skip with
            // an empty code.
            return a.value_or(CodeAnswer{CodeAction::Skip, {}});
        });
        run.SetReplacePrompt([this, token, cancel](const fs::path& existing, bool readOnly) {
            auto a = AskOnUiThread<ReplaceAnswer>(
                [this, existing, readOnly] { return AskConfirmFileReplace(this, existing, readOnly); }, token, cancel);
            // Here a missing answer counts as Cancel, not as leave to overwrite.
            return a.value_or(ReplaceAnswer::Cancel);
        });
        int result = kUnzipOk;
        std::string detail;
        bool shown = false;
        if (listing) {
            result = run.ExtractEntries(archives.front(), kind, *listing, positions);
            detail = run.ErrorDetail();
            shown = run.ErrorShown();
        } else {
            // A failure before the last archive leads to a question, and Yes leaves `result`
            // untouched. With three archives of which the second fails, i is 1 and 2 < 3 holds, so
            // the user is asked; after Yes the third runs, and if it succeeds `result` is still
            // kUnzipOk and the dialog closes. A failure of the last or a lone archive goes to
            // Finished without a question.
            for (size_t i = 0; i < archives.size(); ++i) {
                int r = run.ExtractArchive(archives[i]);
                if (r == kUnzipOk) continue;
                if (r == kUnzipCancelled || r == kUnzipAppCancelled) {
                    result = r;
                    break;
                }
                std::string text = run.ErrorDetail().empty() ? UnzipErrorText(r) : run.ErrorDetail();
                if (i + 1 < archives.size()) {
                    // More archives follow: ask whether to go on with them.
                    auto goOn = AskOnUiThread<bool>(
                        [this, text] {
                            return wxMessageBox(orv::gui::ShownText(ResourceTextWith(406, {text})), GetTitle(),
                                                wxYES_NO | wxICON_QUESTION, this) == wxYES;
                        },
                        token, cancel);
                    // A cancel or a closed window while the question is shown gives no value and
                    // counts as No.
                    if (goOn.value_or(false)) continue;
                    result = kUnzipCancelled;  // the user stopped: nothing more to say
                    break;
                }
                result = r;
                detail = text;
                shown = run.ErrorShown();
            }
        }
        const int overwrite = run.Overwrite();
        wxTheApp->CallAfter([this, token, result, detail, overwrite, whole = !listing, shown] {
            if (!token.expired()) Finished(result, detail, whole, overwrite, shown);
        });
    }).detach();
}

// Runs on the UI thread once the worker is done. The overwrite choice goes into the radio box
// before EndRun, because EndRun may close the dialog and CloseDialog saves the choice from that
// box. Once EndRun gives true the window is being destroyed, so no message may use it as owner.
void CUnzipFilesDlg::Finished(int result, const std::string& detail, bool wholeArchives, int overwrite, bool shown) {
    extract_->Enable();
    overwrite_->SetSelection(std::clamp(overwrite, 0, 3));  // Yes to All / No to All are kept
    if (EndRun()) return;
    if (result == kUnzipOk) {
        CloseDialog();
        return;
    }
    // A cancelled run needs no message, nor does a failure the engine's box has already told; the
    // dialog stays open for another try.
    if (result == kUnzipCancelled || result == kUnzipAppCancelled || shown) return;
    (void)wholeArchives;
    // The run's own detail names the entry and its reason, or tells "n of m extracted" with
    // the reason of each entry left out.
    std::string text = detail.empty() ? UnzipErrorText(result) : detail;
    wxMessageBox(orv::gui::ShownText(ResourceTextWith(405, {text})), GetTitle(), wxOK | wxICON_ERROR, this);
}

// Reached from the idle Cancel and close box, from EndRun and after a successful run. Settings are
// saved first, while the controls they are read from still exist. The callback is moved out and
// cleared before the call, so it runs at most once, and it runs before the base class destroys the
// window.
void CUnzipFilesDlg::CloseDialog() {
    SaveSettings();
    if (onClosed_) {
        auto closed = std::move(onClosed_);
        onClosed_ = nullptr;
        closed();
    }
    CWorkerDialog::CloseDialog();
}

// Gives nullptr for an empty list, or as soon as one set can't be gathered, before a dialog is
// made. The dialog destroys itself on closing, so the caller must not delete it.
CUnzipFilesDlg* OpenUnzipFilesDialog(wxWindow* parent, const ArchiveGuiContext& context,
                                     const std::vector<fs::path>& archives) {
    if (archives.empty()) return nullptr;
    // A set whose last disk is in a removable drive: its other disks are asked for and the set
    // read off them first, as when it is opened.
    std::vector<fs::path> read = archives;
    for (fs::path& a : read)
        if (!GatherSpannedSetFromMedia(parent, a)) return nullptr;
    auto* dlg = new CUnzipFilesDlg(parent, context, read);
    // Gathering may have put another path into `read`. Such an archive is tied to the folder it
    // was opened from: a set opened as /media/a/set.zip but read from a copy elsewhere gets
    // /media/a.
    for (size_t i = 0; i < read.size(); ++i)
        if (read[i] != archives[i]) dlg->SetOpenedFolder(read[i], archives[i].parent_path());
    dlg->Show();
    return dlg;
}

}  // namespace orv::archives::gui
