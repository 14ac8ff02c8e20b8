#include "preview/gui/PreviewView.h"

#include <dlfcn.h>

#include <new>
#include <stdexcept>

#include <wx/timer.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/dataobj.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/graphics.h>
#include <wx/imaggif.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagtiff.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <set>

#include "app/core/CommandIds.h"
#include "app/core/FrameBars.h"
#include "common/LocaleDates.h"
#include "common/NameForDisplay.h"
#include "common/ResourceText.h"
#include "common/gui/InputEvents.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "imaging/PictureGate.h"
#include "imaging/formats/GifAnimation.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/gui/PictureImage.h"
#include "platform/media/VideoFrameGrab.h"
#include "platform/pe/PeResources.h"
#include "platform/shell/DefaultApp.h"
#include "preview/AnimationFrames.h"
#include "preview/FontSample.h"
#include "preview/PlaybinMediaPlayer.h"
#include "preview/ViewerPlugins.h"
#include "preview/VersionInfo.h"
#include "preview/WebContent.h"
#include "preview/gui/HtmlView.h"
#include "preview/gui/PreviewDialogs.h"
#include "common/gui/ToolkitText.h"

namespace orv::preview {

// An animated GIF that can be held at the frame it shows (Pause) and go on from there (Play);
// Stop goes back to the first frame. The frames come from the image library's animation reader
// one at a time, as each is shown: a file of fifty thousand frames shows its first at once, and
// plays its first kMaxAnimationFrames.
class PictureAnimation : public wxWindow {
public:
    // Null when the file is no animation the reader plays (the caller shows it otherwise).
    static PictureAnimation* Create(wxWindow* parent, const std::filesystem::path& path) {
        auto file = std::make_unique<img::MappedFile>();
        if (!file->Open(path)) return nullptr;
        auto animation = std::make_unique<img::GifAnimation>();
        img::DecodeLimits limits;
        limits.maxPixels = kMaxAnimationPixels;
        const img::DecodeResult opened = animation->Open(file->Bytes(), limits);
        if (animation->FrameCount() == 0 || opened == img::DecodeResult::TooLarge) return nullptr;
        return new PictureAnimation(parent, std::move(file), std::move(animation));
    }
    wxSize AnimationSize() const { return wxSize(animation_->Width(), animation_->Height()); }
    bool IsPlaying() const { return playing_; }
    bool Paused() const { return paused_; }
    void Play() {
        paused_ = false;
        playing_ = true;
        ShowFrame(0);
        Schedule();
    }
    void Stop() {
        timer_.Stop();
        playing_ = false;
    }
    void Pause() {
        if (!playing_) return;
        timer_.Stop();
        playing_ = false;
        paused_ = true;
    }
    void PlayOrResume() {
        if (playing_) return;
        if (!paused_) {
            Play();
            return;
        }
        paused_ = false;
        playing_ = true;
        Schedule();
    }
    void StopAtStart() {
        paused_ = false;
        Stop();
        ShowFrame(0);
    }

private:
    // The canvas of the largest animation played (64 MB of pixels).
    static constexpr uint64_t kMaxAnimationPixels = uint64_t(1) << 24;

    PictureAnimation(wxWindow* parent, std::unique_ptr<img::MappedFile> file,
                     std::unique_ptr<img::GifAnimation> animation)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(animation->Width(), animation->Height()),
                   wxFULL_REPAINT_ON_RESIZE, "PreviewAnimation"),
          file_(std::move(file)),
          animation_(std::move(animation)),
          timer_(this) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            if (frame_.IsOk()) dc.DrawBitmap(frame_, 0, 0);
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!playing_) return;
            ShowFrame((current_ + 1) % animation_->FrameCount());
            Schedule();
        });
        ShowFrame(0);
    }
    void Schedule() {
        // A delay of 0 (or of a hundredth) is shown as a tenth of a second, as browsers do.
        const int delay = animation_->FrameAt(current_).delayMs;
        timer_.StartOnce(delay <= 10 ? 100 : delay);
    }
    void ShowFrame(size_t index) {
        current_ = index;
        animation_->ComposeFrame(index);
        const int w = animation_->Width(), h = animation_->Height();
        wxImage image(w, h, false);
        if (!image.IsOk()) return;
        const std::vector<uint8_t>& rgba = animation_->Canvas();
        unsigned char* rgb = image.GetData();
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) std::copy_n(&rgba[4 * i], 3, rgb + 3 * i);
        frame_ = wxBitmap(image);
        Refresh(false);
    }

    std::unique_ptr<img::MappedFile> file_;
    std::unique_ptr<img::GifAnimation> animation_;
    wxTimer timer_;
    wxBitmap frame_;
    size_t current_ = 0;
    bool playing_ = false;
    bool paused_ = false;
};

namespace {

wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }

// The list of the version and table viewers: a virtual report list of one column whose lines
// come from a function; tabs stop every `tabStop` characters of the list's fixed-pitch font.
class PreviewList : public wxListCtrl {
public:
    PreviewList(wxWindow* parent, std::function<std::string(long)> line, int tabStop)
        : wxListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 300),
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_NO_HEADER),
          line_(std::move(line)),
          tabStop_(tabStop) {
        SetFont(wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));
    }

private:
    wxString OnGetItemText(long item, long) const override {
        const wxString raw = orv::gui::ToolkitText(line_(item));
        if (tabStop_ <= 0) return raw;
        wxString out;
        for (wxUniChar c : raw) {
            if (c == '\t') do
                    out += ' ';
                while (out.length() % size_t(tabStop_) != 0);
            else
                out += c;
        }
        return out;
    }
    std::function<std::string(long)> line_;
    int tabStop_;
};

// The toolkit's image handlers the clipboard (PNG) and the least picture loader need.
void EnsureImageHandlers() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF)) wxImage::AddHandler(new wxTIFFHandler);
}

uint16_t LowCode(const app::ViewerDocument& doc) { return doc.typeCode; }

bool IsMediaCode(uint16_t code) { return code == 104 || code == 105 || code == 500; }

// The open preview windows (user-interface thread only).
std::set<CPreview*>& OpenPreviews() {
    static std::set<CPreview*> previews;
    return previews;
}

}  // namespace

bool AnyPreviewLoading() {
    const auto& previews = OpenPreviews();
    return std::any_of(previews.begin(), previews.end(), [](const CPreview* p) { return p->PageRendering(); });
}

void StopPreviewLoading() {
    for (CPreview* p : OpenPreviews())
        if (p->PageRendering()) p->StopLoading();
}

CPreview::CPreview(app::ViewerDocument& doc, wxWindow* parent, PreviewServices services)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      doc_(doc),
      services_(std::move(services)),
      core_(*this, viewers_),
      cursorTimer_(this),
      mediaTimer_(this) {
    SetBackgroundColour(*wxWHITE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    using E = PreviewEntry;
    viewers_.Set(E::DrawIcoFileImages, [this](PreviewWindowRecord& r) { return DrawIcoFileImages(r); });
    viewers_.Set(E::DrawCursorFile, [this](PreviewWindowRecord& r) { return DrawCursorFile(r); });
    viewers_.Set(E::ShowProgramVersionList, [this](PreviewWindowRecord& r) { return ShowProgramVersionList(r); });
    viewers_.Set(E::ShowDbaseTable, [this](PreviewWindowRecord& r) { return ShowDbaseTable(r); });
    viewers_.Set(E::DrawTrueTypeSample, [this](PreviewWindowRecord& r) { return DrawTrueTypeSample(r); });
    viewers_.Set(E::StartBrowserControl, [this](PreviewWindowRecord& r) { return StartBrowserControl(r); });
    viewers_.Set(E::DrawCgmInWindow, [this](PreviewWindowRecord& r) { return ShowDrawing(r, img::DrawingKind::Cgm); });
    viewers_.Set(E::DrawWpgInWindow, [this](PreviewWindowRecord& r) { return ShowDrawing(r, img::DrawingKind::Wpg); });
    viewers_.Set(E::DrawMetafileFile, [this](PreviewWindowRecord& r) { return ShowMetafile(r); });
    viewers_.Set(E::ShowPluginMetafile, [this](PreviewWindowRecord& r) { return ShowPluginMetafile(r); });
    viewers_.Set(E::ShowPluginWindow, [this](PreviewWindowRecord& r) { return ShowPluginWindow(r); });
    viewers_.Set(E::OpenMciByType, [this](PreviewWindowRecord& r) { return OpenMedia(r); });
    viewers_.Set(E::StartMediaControl, [this](PreviewWindowRecord& r) { return OpenMedia(r); });
    viewers_.Set(E::ShowGhostscriptFile, [this](PreviewWindowRecord& r) { return ShowGhostscriptFile(r); });
    viewers_.Set(E::StartFliPlayer, [this](PreviewWindowRecord& r) { return StartFliPlayer(r); });
    if (services_.addViewers) services_.addViewers(*this, viewers_);
    OpenPreviews().insert(this);

    Bind(wxEVT_PAINT, &CPreview::OnPaint, this);
    Bind(wxEVT_SIZE, &CPreview::OnSize, this);
    Bind(wxEVT_CONTEXT_MENU, &CPreview::OnContextMenu, this);
    Bind(wxEVT_MENU, &CPreview::OnMenu, this);
    Bind(wxEVT_KEY_DOWN, &CPreview::OnKey, this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { core_.OnCursorTimer(); }, cursorTimer_.GetId());
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (fli_)
                FliPlayStep();
            else if (media_)
                media_->OnTick();
        },
        mediaTimer_.GetId());
    // The media bar's buttons follow the player; its slider (in the main frame's bar) is
    // handed to the active view. Print File follows what the view shows.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        const int command = app::ProgramCommandIds().CommandOf(e.GetId());
        if (command != kCmdPlay && command != kCmdPause && command != kCmdStop && command != kCmdSound &&
            command != kCmdPrint)
            return e.Skip();
        e.Enable(IsCommandEnabled(command));
    });
    for (auto type : {wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        Bind(type, &CPreview::OnSlider, this);
}

CPreview::~CPreview() {
    OpenPreviews().erase(this);
    cursorTimer_.Stop();
    CloseMedia();
    StopPageWorker();
    core_.CloseViewer();
}

int CPreview::ShowFile() { return core_.ShowFile(doc_.path, doc_.displayPath.string(), doc_.openMode, LowCode(doc_)); }

// ---- the window, for the core ----

void CPreview::SetWindowText(const std::string& text) { SetName(orv::gui::ShownText(text)); }

void CPreview::WhitenClientArea() {
    message_.clear();
    Refresh();
}

void CPreview::DrawPreviewMessage(unsigned textId) {
    message_ = Text(textId).Left(200);
    Refresh();
}

void CPreview::SetContextToolBar(int kind) {
    if (services_.setFrameToolBar) services_.setFrameToolBar(this, kind);
    if (services_.setContextToolBar) services_.setContextToolBar(kind);
}

void CPreview::SetScrollSizes(int width, int height) {
    SetScrollRate(width > 0 || height > 0 ? 10 : 0, width > 0 || height > 0 ? 10 : 0);
    SetVirtualSize(width, height);
}

void CPreview::ScrollPosition(int& x, int& y) const {
    int ux = 0, uy = 0;
    GetScrollPixelsPerUnit(&ux, &uy);
    GetViewStart(&x, &y);
    x *= ux;
    y *= uy;
}

void CPreview::StartCursorTimer() { cursorTimer_.StartOnce(100); }
void CPreview::KillCursorTimer() { cursorTimer_.Stop(); }
bool CPreview::SoundOff() const { return services_.soundOff && services_.soundOff(); }

void CPreview::DestroyViewerWindows() {
    ClosePluginWindow();
    if (list_) {
        list_->Destroy();
        list_ = nullptr;
    }
    if (animation_) {
        animation_->Stop();
        animation_->Destroy();
        animation_ = nullptr;
    }
    CloseBrowserControl();
    CloseMedia();
    StopPageWorker();
    page_ = wxBitmap();
    if (fli_) FliStop();
    fli_.reset();
    fliFile_.reset();
    table_.reset();
    tableFile_.reset();
    drawing_.reset();
    clpPicture_ = {};
    if (!clpText_.empty()) {
        std::error_code ec;
        std::filesystem::remove(clpText_, ec);
        clpText_.clear();
    }
    lines_.clear();
    icons_.clear();
    animated_.reset();
}

// ---- viewers ----

bool CPreview::DrawIcoFileImages(PreviewWindowRecord& rec) {
    std::optional<IconResource> icon = ReadIconFromIcoFile(rec.path, 1);
    if (!icon) return false;
    icons_.clear();
    for (const IconImage& im : icon->images)
        if (std::optional<RgbaImage> rgba = DecodeIconImage(im)) icons_.push_back(BitmapOf(*rgba));
    Refresh();
    return !icons_.empty();
}

bool CPreview::DrawCursorFile(PreviewWindowRecord& rec) {
    if (rec.fileType == 3) {
        if (!animated_) {
            img::MappedFile f;
            if (!f.Open(rec.path)) return false;
            animated_ = ReadAnimatedCursorBytes(f.Bytes());
            if (!animated_) return false;
        }
        cursor_ = BitmapOf(AnimatedCursorFrame(*animated_, rec.position));
        ++rec.position;
    } else {
        img::MappedFile f;
        if (!f.Open(rec.path)) return false;
        std::optional<CursorPicture> cur = ReadCursorBytes(f.Bytes());
        if (!cur) return false;
        cursor_ = BitmapOf(cur->image);
    }
    Refresh();
    return cursor_.IsOk();
}

wxListCtrl* CPreview::CreatePreviewListBox(PreviewWindowRecord& rec, int tabStop, int widestLine) {
    auto* list = new PreviewList(
        this,
        [this](long item) -> std::string {
            if (table_) return table_->Line(uint64_t(item), DateLocale::User());
            return item >= 0 && size_t(item) < lines_.size() ? lines_[size_t(item)] : std::string();
        },
        tabStop);
    // The horizontal extent: the widest line in characters of the list's font.
    list->AppendColumn("", wxLIST_FORMAT_LEFT,
                       std::max(GetClientSize().x, list->GetTextExtent("M").x * (widestLine + 2)));
    list_ = list;
    const wxSize client = GetClientSize();
    if (client.x > 0 && client.y > 0) list->SetSize(client);
    list->SetFocus();
    rec.viewerKind = PreviewViewerKind::ListBox;
    list->Bind(wxEVT_CONTEXT_MENU, &CPreview::OnContextMenu, this);
    return list;
}

bool CPreview::ShowProgramVersionList(PreviewWindowRecord& rec) {
    FileVersionInfo info;
    const bool read = CQvlVersionInfo().ReadFileVersion(info, rec.path.string());
    lines_ = VersionListLines(info, read);
    if (!read) lines_ = {LoadResourceText(46131)};
    size_t widest = 40;
    for (const std::string& l : lines_) widest = std::max(widest, l.size());
    wxListCtrl* list = CreatePreviewListBox(rec, 9, int(widest));
    list->SetItemCount(long(lines_.size()));
    if (read) {
        const long last = long(lines_.size()) - 1;
        list->SetItemState(last, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    return true;
}

bool CPreview::ShowDbaseTable(PreviewWindowRecord& rec) {
    tableFile_ = std::make_unique<img::MappedFile>();
    if (!tableFile_->Open(rec.path)) return false;
    table_ = DbaseTable::Open(tableFile_->Bytes());
    if (!table_) return false;
    // Tab stops every 5 characters (20 dialog units, at 4 units a character).
    wxListCtrl* list = CreatePreviewListBox(rec, 5, table_->WidestLine() + 25);
    list->SetItemCount(long(table_->LineCount()));
    return true;
}

bool CPreview::DrawTrueTypeSample(PreviewWindowRecord& rec) {
    // Drawn as large as the window shows it, no larger.
    const wxSize client = GetClientSize();
    std::optional<FontSample> sample = RenderFontSample(rec.path, rec.fontStep, client.x, client.y);
    if (!sample) return false;
    fontSampleClipped_ = sample->clipped;
    // The step cannot take the size below 1 pixel: it stays where the size reached 1.
    if (kBaseFontHeight + rec.fontStep < 1) rec.fontStep = 1 - kBaseFontHeight;
    fontSample_ = BitmapOf(sample->image);
    rec.scrollX = sample->image.width;
    rec.scrollY = sample->image.height;
    Refresh();
    return true;
}

// ---- sounds and videos ----

// "The file is a picture, not a sound or a video."
constexpr unsigned kTextPictureNotMedia = 10889;

bool CPreview::OpenMedia(PreviewWindowRecord& rec) {
    if (!media_) {
        player_ = std::make_unique<PlaybinMediaPlayer>();
        media_ = std::make_unique<MediaSession>(*player_, static_cast<IMediaWindow&>(*this));
        // The engine reports on its own threads; the window hears of it on its own.
        plat::media::Playbin& engine = player_->Engine();
        engine.onEnd = [this] {
            CallAfter([this] {
                if (media_) media_->OnEnd();
            });
        };
        engine.onError = [this](const std::string& why) {
            CallAfter([this, why] {
                if (!media_ || !media_->IsOpen()) return;
                media_->Close();
                SetStatusText(0, why);
                DrawPreviewMessage(kTextErrorPreviewing);
            });
        };
        engine.onFrame = [this] {
            if (framePending_.exchange(true)) return;
            CallAfter([this] {
                framePending_ = false;
                Refresh(false);
            });
        };
    }
    // A picture named as a sound or a video is not handed to the media framework's decoders
    // (they would make it whole, at any size): it is said to be a picture.
    if (img::IsPictureFile(rec.path)) {
        SetStatusText(0, LoadResourceText(kTextPictureNotMedia));
        return false;
    }
    const bool ok = media_->OpenByType(rec, SoundOff());
    if (!ok && !media_->Error().empty()) SetStatusText(0, media_->Error());
    if (ok) message_.clear();
    Refresh();
    return ok;
}

void CPreview::CloseMedia() {
    mediaTimer_.Stop();
    if (media_) media_->Close();
}

void CPreview::SetStatusText(int part, const std::string& text) {
    if (services_.setStatusText) services_.setStatusText(this, part, text);
}

wxSlider* CPreview::MediaSlider() const {
    const int id = app::ProgramCommandIds().UiId(app::kMediaSliderId, [] { return wxWindow::NewControlId(); });
    return dynamic_cast<wxSlider*>(wxWindow::FindWindowById(id, wxGetTopLevelParent(const_cast<CPreview*>(this))));
}

bool CPreview::HasSlider() const { return MediaSlider() != nullptr; }

void CPreview::SetSliderRange(int minimum, int maximum) {
    if (wxSlider* s = MediaSlider()) s->SetRange(minimum, maximum);
}

void CPreview::SetSlider(int position) {
    if (wxSlider* s = MediaSlider()) s->SetValue(position);
}

void CPreview::StartTick(int ms) { mediaTimer_.Start(ms); }
void CPreview::KillTick() { mediaTimer_.Stop(); }

void CPreview::OnSlider(wxScrollEvent& e) {
    wxSlider* slider = MediaSlider();
    if (fli_ && slider && e.GetId() == slider->GetId()) {
        if (!fliPlaying_)
            FliSeekToSlider(e.GetEventType() == wxEVT_SCROLL_TOP      ? slider->GetMin()
                            : e.GetEventType() == wxEVT_SCROLL_BOTTOM ? slider->GetMax()
                                                                      : e.GetPosition());
        return;
    }
    if (!media_ || !slider || e.GetId() != slider->GetId()) return e.Skip();
    // The toolkit has moved the thumb already: its position is where the user put it.
    SliderScroll code = SliderScroll::ThumbPosition;
    if (e.GetEventType() == wxEVT_SCROLL_TOP) code = SliderScroll::Left;
    if (e.GetEventType() == wxEVT_SCROLL_BOTTOM) code = SliderScroll::Right;
    media_->OnSlider(code, slider->GetValue(), slider->GetMin(), slider->GetMax(), e.GetPosition());
}

// The video's latest picture, as large as the window holds it (never enlarged), in the middle.
void CPreview::PaintVideo(wxDC& dc) {
    plat::media::VideoPicture picture;
    if (!player_ || !player_->Engine().Picture(picture)) return;
    wxImage image(picture.width, picture.height, false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = &picture.bgrx[size_t(y) * size_t(picture.stride)];
        for (int x = 0; x < picture.width; ++x, rgb += 3) {
            rgb[0] = row[4 * x + 2];
            rgb[1] = row[4 * x + 1];
            rgb[2] = row[4 * x];
        }
    }
    const wxSize client = GetClientSize();
    double scale = 1.0;
    if (picture.width > client.x || picture.height > client.y)
        scale = std::min(double(client.x) / picture.width, double(client.y) / picture.height);
    const int w = std::max(1, int(picture.width * scale)), h = std::max(1, int(picture.height * scale));
    if (w != picture.width || h != picture.height) image.Rescale(w, h, wxIMAGE_QUALITY_BILINEAR);
    videoPlace_ = wxRect((client.x - w) / 2, (client.y - h) / 2, w, h);
    dc.DrawBitmap(wxBitmap(image), videoPlace_.GetTopLeft());
}

// ---- FLI and FLC animations ----

bool CPreview::StartFliPlayer(PreviewWindowRecord& rec) {
    fliFile_ = std::make_unique<img::MappedFile>();
    if (!fliFile_->Open(rec.path)) return false;
    fli_ = img::FliDecoder::Open(fliFile_->Bytes());
    if (!fli_) {
        fliFile_.reset();
        return false;
    }
    rec.viewerKind = PreviewViewerKind::DrawDib;
    rec.length = fli_->Header().frames;
    rec.position = 0;
    rec.positionScale = 100.0f / float(rec.length);
    MediaFacts facts;
    facts.length = uint64_t(rec.length);
    SetStatusText(0, MediaLengthText(facts, rec.fileType));
    SetSliderRange(0, 100);
    SetSlider(0);
    FliShowFrameText();
    FliPlayStep();
    return true;
}

// One frame forward; the next follows after the file's own delay. At the end the animation
// rewinds and stops.
void CPreview::FliPlayStep() {
    PreviewWindowRecord* rec = core_.Record();
    if (!rec || !fli_) return;
    if (int64_t(rec->position) >= rec->length) {
        FliRewind();
        FliStop();
        return;
    }
    if (!fli_->Next()) {
        // A damaged frame ends the play; what was shown stays.
        FliStop();
        return;
    }
    rec->position = uint64_t(fli_->Index() + 1);
    FliShowFrameText();
    SetSlider(int(double(rec->position) * rec->positionScale));
    fliPlaying_ = rec->deviceOpen = rec->playing = true;
    mediaTimer_.StartOnce(fli_->Header().delayMs);
    Refresh(false);
}

void CPreview::FliRewind() {
    PreviewWindowRecord* rec = core_.Record();
    if (!rec || !fli_) return;
    rec->position = 0;
    fli_->Rewind();
    SetSliderRange(0, 100);
    SetSlider(0);
    Refresh(false);
}

void CPreview::FliStop() {
    mediaTimer_.Stop();
    fliPlaying_ = false;
    if (PreviewWindowRecord* rec = core_.Record()) rec->deviceOpen = rec->playing = false;
}

void CPreview::FliShowFrameText() {
    if (const PreviewWindowRecord* rec = core_.Record())
        SetStatusText(1, std::to_string(rec->position) + " : " + std::to_string(rec->length));
}

void CPreview::FliSeekToSlider(int sliderPosition) {
    PreviewWindowRecord* rec = core_.Record();
    if (!rec || !fli_) return;
    SetSlider(sliderPosition);
    const int requested = std::clamp(int(sliderPosition / rec->positionScale), 0, rec->length);
    if (uint64_t(requested) == rec->position) return;
    if (requested == 0)
        fli_->Rewind();
    else if (!fli_->SeekTo(requested - 1))
        return FliStop();
    rec->position = uint64_t(fli_->Index() + 1);
    FliShowFrameText();
    Refresh(false);
}

// ---- PostScript and PDF ----

bool CPreview::ShowGhostscriptFile(PreviewWindowRecord& rec) {
    std::error_code ec;
    if (!std::filesystem::exists(PageWorkerPath(), ec)) return false;  // no renderer: the hex view
    StopPageWorker();
    bool pdf = false;
    {
        // A file that cannot be read goes to the hex view at once.
        img::MappedFile f;
        if (!f.Open(rec.path)) return false;
        const auto bytes = f.Bytes();
        const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 1024));
        pdf = head.find("%PDF-") != std::string_view::npos;
        if (bytes.empty()) {
            // Nothing to render: said in the window, not an empty page.
            DrawPreviewMessage(kTextPreviewEmpty);
            return true;
        }
    }
    const unsigned run = ++pageRun_;
    stopPage_ = false;
    pageDone_ = false;
    pageWorker_ = std::thread([this, run, path = rec.path, pdf] {
        PageRun result = RenderLastPage(path, pdf, &stopPage_);
        if (result.outcome == PageOutcome::Stopped) return;
        CallAfter([this, run, result = std::move(result)]() mutable { PageArrived(run, std::move(result)); });
    });
    return true;
}

void CPreview::StopLoading() {
    if (!PageRendering()) return;
    StopPageWorker();
    Refresh(false);
}

void CPreview::StopPageWorker() {
    stopPage_ = true;
    if (pageWorker_.joinable()) pageWorker_.join();
    pageDone_ = true;
}

void CPreview::PageArrived(unsigned run, PageRun result) {
    if (run != pageRun_) return;
    pageDone_ = true;
    if (result.page) {
        wxImage image(result.page->width, result.page->height, false);
        std::copy(result.page->rgb.begin(), result.page->rgb.end(), image.GetData());
        page_ = wxBitmap(image);
    }
    if (!result.message.empty()) SetStatusText(0, result.message);
    if (!result.page && result.outcome != PageOutcome::NoPage) DrawPreviewMessage(kTextErrorPreviewing);
    Refresh(false);
}

// ---- events ----

void CPreview::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const PreviewWindowRecord* rec = core_.Record();
    if (!rec || rec->viewerKind == PreviewViewerKind::ListBox) return;
    if (!message_.empty()) {
        const wxSize client = GetClientSize();
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(message_, 0, client.y - dc.GetCharHeight());
        return;
    }
    // A plug-in's metafile paints as a metafile file does.
    const bool pluginMetafile = rec->viewerKind == PreviewViewerKind::PluginMetafile;
    switch (pluginMetafile ? uint16_t(21) : rec->fileType) {
    case 1: {
        std::vector<std::pair<int, int>> sizes;
        for (const wxBitmap& b : icons_) sizes.emplace_back(b.GetWidth(), b.GetHeight());
        const std::vector<PlacedImage> places = LayoutIconImages(sizes, GetClientSize().x);
        iconPlaces_.clear();
        for (size_t i = 0; i < icons_.size(); ++i) {
            dc.DrawBitmap(icons_[i], places[i].x, places[i].y, true);
            iconPlaces_.emplace_back(places[i].x, places[i].y, sizes[i].first, sizes[i].second);
        }
        break;
    }
    case 2:
    case 3:
        if (cursor_.IsOk()) dc.DrawBitmap(cursor_, 0, 0, true);
        break;
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
        if (drawing_) {
            // Played through the paint context's cairo context, fitted to the window.
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
            if (gc && gc->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer()) {
                gc->Flush();
                const wxSize client = GetClientSize();
                drawing_->Draw(static_cast<cairo_t*>(gc->GetNativeContext()), {0, 0, client.x, client.y},
                               dc.GetPPI().y > 0 ? dc.GetPPI().y : 96);
            }
        } else if (!clpPicture_.IsNull()) {
            // A clipboard file's picture, fitted to the window.
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
            if (gc && gc->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer()) {
                gc->Flush();
                const wxSize client = GetClientSize();
                img::CairoGdiCanvas canvas(static_cast<cairo_t*>(gc->GetNativeContext()));
                img::DrawPictureFitted(canvas, clpPicture_, {0, 0, client.x, client.y});
            }
        }
        break;
    case 500: PaintVideo(dc); break;
    case 101:
        if (fli_ && fli_->Index() >= 0) {
            const img::FliHeader& h = fli_->Header();
            wxImage image(h.width, h.height, false);
            const std::vector<uint8_t> rgb = fli_->Rgb();
            std::copy(rgb.begin(), rgb.end(), image.GetData());
            const wxSize client = GetClientSize();
            if (!(services_.animationOwnSize && services_.animationOwnSize()) && client.x > 0 && client.y > 0 &&
                (client.x != h.width || client.y != h.height))
                image.Rescale(client.x, client.y, wxIMAGE_QUALITY_NEAREST);
            dc.DrawBitmap(wxBitmap(image), 0, 0);
        }
        break;
    case 29:
        if (page_.IsOk()) {
            // Both sides fit the window; the page is never enlarged.
            const wxSize client = GetClientSize();
            const auto [w, h] = FitPageSize(page_.GetWidth(), page_.GetHeight(), client.x, client.y);
            if (w == page_.GetWidth() && h == page_.GetHeight())
                dc.DrawBitmap(page_, 0, 0);
            else
                dc.DrawBitmap(wxBitmap(page_.ConvertToImage().Scale(w, h, wxIMAGE_QUALITY_HIGH)), 0, 0);
        }
        break;
    case 7:
        if (fontSample_.IsOk()) {
            DoPrepareDC(dc);
            dc.DrawBitmap(fontSample_, 0, 0);
        }
        break;
    default: break;
    }
}

void CPreview::OnSize(wxSizeEvent& e) {
    e.Skip();
    if (list_) list_->SetSize(GetClientSize());
    if (web_) web_->Window()->SetSize(GetClientSize());
    if (pluginHost_) pluginHost_->SetSize(GetClientSize());
    PlaceAnimation();
    // A font sample the window cut is drawn again when the window grows past it.
    const PreviewWindowRecord* rec = core_.Record();
    if (rec && rec->fileType == 7 && fontSampleClipped_ && fontSample_.IsOk()) {
        const wxSize client = GetClientSize();
        if (client.x > fontSample_.GetWidth() || client.y > fontSample_.GetHeight()) core_.ChangeFontSize(0);
    }
    Refresh();
}

bool CPreview::PictureAnimationPlaying() const { return animation_ && animation_->IsPlaying(); }

bool CPreview::StartBrowserControl(PreviewWindowRecord& rec) {
    WebContent kind = WebContent::None;
    {
        img::MappedFile f;
        if (!f.Open(rec.path)) return false;
        const auto bytes = f.Bytes();
        kind = ClassifyWebContent(bytes.first(std::min<size_t>(bytes.size(), 512)));
    }
    if (kind == WebContent::None) return false;
    // An animated picture plays at once in the window's own control; the web engine takes
    // seconds to start, and offers no pause.
    if (kind == WebContent::Picture && PlayAnimation(rec)) return true;
    // The engine comes with the first page shown.
    wxBusyCursor busy;
    if (HtmlPageModule m = LoadHtmlPageModule(DefaultHtmlPageModule()); m.create) {
        int failure = 0;
        web_.reset(m.create(kHtmlPageInterfaceVersion, this, &failure));
    }
    if (!web_) return false;
    webPage_ = kind == WebContent::Page;
    rec.fontStep = 1;
    wxWindow* window = web_->Window();
    window->SetSize(GetClientSize());
    window->Bind(wxEVT_CONTEXT_MENU, &CPreview::OnContextMenu, this);
    // The path as a file: URI, so that "#", "?", "%" and spaces in names reach the file.
    web_->LoadUrl(FileUriOf(rec.path));
    // A picture takes no keys: the view keeps the focus, so the frame's commands (Print File)
    // reach it.
    if (!webPage_) CallAfter([this] { SetFocus(); });
    return true;
}

void CPreview::CloseBrowserControl() {
    if (!web_) return;
    web_->Stop();
    wxWindow* window = web_->Window();
    web_.reset();
    window->Destroy();
    webPage_ = false;
}

bool CPreview::PlayAnimation(PreviewWindowRecord& rec) {
    // Each frame is decoded as it is shown.
    animation_ = PictureAnimation::Create(this, rec.path);
    if (!animation_) return false;
    animation_->Bind(wxEVT_CONTEXT_MENU, &CPreview::OnContextMenu, this);
    // Played with the media bar's Play, Pause and Stop, as an animation is.
    rec.viewerKind = PreviewViewerKind::DrawDib;
    PlaceAnimation();
    animation_->Play();
    // The view keeps the focus: its keys (the context menu's) and the frame's commands reach it.
    CallAfter([this] { SetFocus(); });
    return true;
}

// The animation stands in the middle of the window, at its own size.
void CPreview::PlaceAnimation() {
    if (!animation_) return;
    const wxSize client = GetClientSize();
    const wxSize size = animation_->AnimationSize();
    animation_->SetSize(std::max(0, (client.x - size.x) / 2), std::max(0, (client.y - size.y) / 2), size.x, size.y);
}

void CPreview::OnKey(wxKeyEvent& e) {
    if ((e.GetKeyCode() == WXK_F10 && e.ShiftDown()) || e.GetKeyCode() == WXK_MENU) {
        ShowContextMenu(ClientToScreen(wxPoint(5, 5)));
        return;
    }
    e.Skip();
}

void CPreview::OnContextMenu(wxContextMenuEvent& e) {
    // The list of a version or table view hands one right-button press on to this window by two
    // routes; the second would bring the menu back once its command has run.
    const uint32_t press = gui::CurrentButtonPressTime();
    if (press != 0 && press == lastMenuPress_) return;
    lastMenuPress_ = press;
    wxPoint at = e.GetPosition();
    if (at == wxDefaultPosition) at = ClientToScreen(wxPoint(5, 5));
    ShowContextMenu(at);
}

void CPreview::ShowContextMenu(const wxPoint& screen) {
    const PreviewWindowRecord* rec = core_.Record();
    const uint16_t code = rec ? rec->fileType : 0;
    wxMenu menu;
    std::vector<PreviewMenuItem> items = PreviewContextMenu(PreviewContextMenuId(code));
    // An animated picture playing in the window: its frame is copied, and it plays, stops and
    // pauses, as an animation does.
    if (code == 501 && animation_)
        for (const PreviewMenuItem& item : PreviewContextMenu(PreviewContextMenuId(101)))
            if (item.command == kCmdCopy || item.command == kCmdPlay || item.command == kCmdStop ||
                item.command == kCmdPause)
                items.push_back(item);
    for (const PreviewMenuItem& item : items) {
        const int id = app::ProgramCommandIds().UiId(item.command, [] { return wxWindow::NewControlId(); });
        menu.Append(id, Text(item.textId));
        menu.Enable(id, IsCommandEnabled(item.command));
    }
    PopupMenu(&menu, ScreenToClient(screen));
}

void CPreview::OnMenu(wxCommandEvent& e) {
    if (!RunCommand(app::ProgramCommandIds().CommandOf(e.GetId()))) e.Skip();
}

std::span<const int> PreviewCommands() {
    static constexpr int kCommands[] = {kCmdNewHexWindow, kCmdOpen,   kCmdCopy,         kCmdExtractIcon,
                                        kCmdPrint,        kCmdReload, kCmdPlay,         kCmdPause,
                                        kCmdStop,         kCmdSound,  kCmdIncreaseFont, kCmdDecreaseFont};
    return kCommands;
}

bool CPreview::IsCommandEnabled(int command) const {
    const PreviewWindowRecord* rec = core_.Record();
    const uint16_t code = rec ? rec->fileType : 0;
    switch (command) {
    case kCmdNewHexWindow: return !(rec && rec->deviceOpen && code >= 100 && code <= 199) && services_.openInHex;
    case kCmdOpen: return rec != nullptr;
    case kCmdCopy:
        return code == 1 || code == 2 || code == 5 || (code >= 200 && code <= 299) ||
               (code >= 20 && code <= 24 && drawing_) || (code == 101 && fli_) ||
               (code == 501 && (animation_ || (web_ && !webPage_))) || (code == 500 && media_ && media_->IsOpen());
    case kCmdExtractIcon: return code == 5;
    case kCmdPrint: return rec && services_.print && PreviewPrintPageSet() != 0;
    case kCmdReload: return rec != nullptr;
    case kCmdIncreaseFont:
    case kCmdDecreaseFont: return core_.CanChangeFontSize() || (code == 501 && WebShowsPage());
    case kCmdPlay:
        if (code == 101) return fli_ && !fliPlaying_;
        if (code == 501 && animation_) return !animation_->IsPlaying();
        return IsMediaCode(code) && !(media_ && media_->IsPlaying());
    case kCmdPause:
    case kCmdStop:
        if (code == 101) return fli_ && fliPlaying_;
        if (code == 501 && animation_) return animation_->IsPlaying() || (command == kCmdStop && animation_->Paused());
        return media_ && media_->CanPauseOrStop();
    case kCmdSound: return rec != nullptr;
    default: return false;
    }
}

bool CPreview::RunCommand(int command) {
    if (!IsCommandEnabled(command)) return false;
    const uint16_t code = core_.Record() ? core_.Record()->fileType : 0;
    switch (command) {
    case kCmdNewHexWindow: NewHexWindow(); return true;
    case kCmdOpen: OpenWithDefaultApp(); return true;
    case kCmdCopy: CopyFileToClipboard(wxGetTopLevelParent(this)); return true;
    case kCmdExtractIcon: ExtractIconCommand(); return true;
    case kCmdPrint: PrintPreviewFile(); return true;
    case kCmdReload:
        // A page refreshes in place; everything else is shown again from the start, its
        // temporary copy kept for it.
        if (code == 501 && WebShowsPage()) {
            web_->Reload();
            return true;
        }
        cursorTimer_.Stop();
        core_.Reload();
        Refresh();
        return true;
    case kCmdPlay:
        if (code == 101) {
            FliPlayStep();
            return true;
        }
        if (code == 501 && animation_) {
            animation_->PlayOrResume();
            return true;
        }
        if (media_ && media_->IsOpen()) {
            media_->PlayCommand();
        } else {
            // Opened anew: after Stop, or after the sound was turned on again.
            message_.clear();
            if (!OpenMedia(*core_.Record())) DrawPreviewMessage(kTextErrorPreviewing);
        }
        return true;
    case kCmdPause:
        if (code == 501 && animation_) {
            animation_->Pause();
            return true;
        }
        if (code == 101) {
            mediaTimer_.Stop();
            fliPlaying_ = false;
            FliShowFrameText();
        } else {
            media_->PauseCommand();
        }
        return true;
    case kCmdStop:
        if (code == 501 && animation_) {
            animation_->StopAtStart();
            return true;
        }
        if (code == 101) {
            FliRewind();
            FliShowFrameText();
            FliStop();
        } else {
            media_->StopCommand();
        }
        return true;
    case kCmdSound: {
        const bool off = !SoundOff();
        if (services_.setSoundOff) services_.setSoundOff(off);
        if (media_) media_->SoundCommand(off);
        return true;
    }
    case kCmdIncreaseFont:
    case kCmdDecreaseFont:
        if (code == 501) {
            PreviewWindowRecord& rec = *core_.Record();
            rec.fontStep = BrowserZoomStep(rec.fontStep, command == kCmdIncreaseFont ? +1 : -1);
            web_->SetZoomFactor(BrowserZoomFactor(rec.fontStep));
        } else {
            core_.ChangeFontSize(command == kCmdIncreaseFont ? +2 : -2);
        }
        return true;
    default: return false;
    }
}

// ---- commands ----

void CPreview::NewHexWindow() {
    const PreviewWindowRecord* rec = core_.Record();
    const std::filesystem::path& path = rec->tempCopyPath.empty() ? rec->path : rec->tempCopyPath;
    services_.openInHex(path.string(), rec->displayPath, rec->openMode, rec->fileType);
}

void CPreview::OpenWithDefaultApp() {
    std::string error;
    if (!plat::shell::LaunchDefaultApp(core_.Record()->path, &error))
        wxMessageBox(orv::gui::ShownText(error), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
}

int CPreview::PreviewPrintPageSet() const {
    const PreviewWindowRecord* rec = core_.Record();
    if (!rec) return 0;
    // An animated picture playing in the window prints one of its frames, as an animation does.
    if (rec->fileType == 501 && (animation_ || (web_ && !webPage_))) return PrintPageSet(101);
    // A video plays as media; it prints one of its frames.
    if (rec->fileType == 500 && core_.RequestedCode() == 100) return PrintPageSet(100);
    return PrintPageSet(rec->fileType);
}

void CPreview::PrintPreviewFile() {
    const PreviewWindowRecord* rec = core_.Record();
    const int pages = PreviewPrintPageSet();
    if (pages == 0) return;
    // The print job takes the frame asked for here.
    if (rec->fileType == 101) {
        const std::optional<int> frame = AskFrameNumber(rec->length);
        if (!frame) return;
        ChoosePrintFrame(rec->path, *frame);
    } else if (int count = 0; rec->fileType == 501 && GifFramePicture(rec->path, 1, &count)) {
        const std::optional<int> frame = AskFrameNumber(count);
        if (!frame) return;
        // A frame the picture does not have prints nothing, as Copy copies nothing.
        if (EnteredFrameIndex(*frame, count) < 0) {
            wxBell();
            return;
        }
        ChoosePrintFrame(rec->path, *frame);
    } else if (rec->fileType == 500) {
        // A video: its frame count comes with its first picture.
        std::string error;
        int count = 0;
        if (!VideoFramePictureOfFile(rec->path, 1, &error, &count)) {
            SetStatusText(0, error);
            return;
        }
        const std::optional<int> frame = AskFrameNumber(count);
        if (!frame) return;
        ChoosePrintFrame(rec->path, *frame);
    }
    services_.print(rec->path.string(), pages);
}

std::optional<int> CPreview::AskFrameNumber(int initial) {
    if (services_.enterFrame) return services_.enterFrame(initial);
    return EnterFrameNumber(wxGetTopLevelParent(this), initial);
}

std::optional<RgbaImage> GifFramePicture(const std::filesystem::path& path, int frameNumber, int* frameCount) {
    // The frames up to the one asked for, one at a time, through the image library's reader.
    img::MappedFile file;
    if (!file.Open(path)) return std::nullopt;
    img::GifAnimation gif;
    // The canvas and the copy handed back: 128 MB at most.
    img::DecodeLimits limits;
    limits.maxPixels = uint64_t(1) << 24;
    const img::DecodeResult opened = gif.Open(file.Bytes(), limits);
    if (gif.FrameCount() == 0 || opened == img::DecodeResult::TooLarge) return std::nullopt;
    if (frameCount) *frameCount = int(gif.FrameCount());
    const int index = EnteredFrameIndex(frameNumber, int(gif.FrameCount()));
    if (index < 0 || !gif.ComposeFrame(size_t(index))) return std::nullopt;
    RgbaImage out;
    out.width = gif.Width();
    out.height = gif.Height();
    out.pixels = gif.Canvas();
    return out;
}

std::optional<RgbaImage> CPreview::AnimationFramePicture() {
    const PreviewWindowRecord* rec = core_.Record();
    if (!rec) return std::nullopt;
    if (rec->fileType == 101) {
        if (!fli_) return std::nullopt;
        const std::optional<int> n = AskFrameNumber(fli_->Header().frames);
        return n ? FliFramePictureOfFile(rec->path, *n) : std::nullopt;
    }
    if (rec->fileType == 500) {
        // The first picture tells the stream's frame count; a later frame is a second grab.
        std::string error;
        int count = 0;
        std::optional<RgbaImage> frame = VideoFramePictureOfFile(rec->path, 1, &error, &count);
        if (!frame) {
            SetStatusText(0, error);
            return std::nullopt;
        }
        const std::optional<int> n = AskFrameNumber(count);
        if (!n) return std::nullopt;
        if (*n > 1) frame = VideoFramePictureOfFile(rec->path, *n, &error);
        if (!frame) SetStatusText(0, error);
        return frame;
    }
    int count = 0;
    if (!GifFramePicture(rec->path, 1, &count)) return std::nullopt;
    const std::optional<int> n = AskFrameNumber(count);
    return n ? GifFramePicture(rec->path, *n, nullptr) : std::nullopt;
}

namespace {

std::string FillName(std::string text, const std::filesystem::path& path) {
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, NameForDisplay(path.native()));
    return text;
}
constexpr unsigned kTextCannotRead = 46155;   // "The file cannot be read: %s"
constexpr unsigned kTextNoResources = 62484;  // no resources: damaged, or no program file
constexpr unsigned kTextNoIcon = 46156;       // the program holds no icon
constexpr unsigned kTextIconDamaged = 46157;  // its icon cannot be read

std::optional<plat::pe::PeResources> ParseProgramFile(std::span<const uint8_t> bytes) {
    // What a damaged file can still ask for beyond the memory there is reads as no program file.
    try {
        return plat::pe::PeResources::Parse(bytes);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::nullopt;
}

// The picture of a program file's icon: a group the user picks, then one of its images. Nothing
// with *problem saying why (the file unread, no program, no icon, a damaged icon), or left empty
// when the user cancelled a choice.
std::optional<RgbaImage> ProgramIconPicture(wxWindow* owner, const std::filesystem::path& path, std::string* problem) {
    problem->clear();
    img::MappedFile f;
    if (!f.Open(path)) {
        *problem = FillName(LoadResourceText(kTextCannotRead), path);
        return std::nullopt;
    }
    std::optional<plat::pe::PeResources> pe = ParseProgramFile(f.Bytes());
    if (!pe) {
        *problem = LoadResourceText(kTextNoResources);
        return std::nullopt;
    }
    if (pe->Names(plat::pe::ResId::Number(plat::pe::kRtGroupIcon)).empty()) {
        *problem = LoadResourceText(kTextNoIcon);
        return std::nullopt;
    }
    std::optional<plat::pe::ResId> group = ChooseIconGroup(owner, *pe);
    if (!group) return std::nullopt;
    std::optional<IconResource> icon = ReadIconGroup(*pe, *group);
    if (!icon) {
        *problem = LoadResourceText(kTextIconDamaged);
        return std::nullopt;
    }
    const int index = ChooseIconImage(owner, *icon);
    if (index < 0) return std::nullopt;
    std::optional<RgbaImage> picture = DecodeIconImage(icon->images[size_t(index)]);
    if (!picture) *problem = LoadResourceText(kTextIconDamaged);
    return picture;
}

}  // namespace

bool CPreview::ShowDrawing(PreviewWindowRecord& rec, img::DrawingKind kind) {
    drawing_ = img::DrawingFile::Load(rec.path, kind);
    if (drawing_ && !drawing_->Plays()) {
        // A drawing of its kind that cannot be drawn (cut, or broken in its records): said, not
        // a blank window.
        drawing_.reset();
        DrawPreviewMessage(kTextPreviewDamaged);
        return true;
    }
    Refresh();
    return drawing_.has_value();
}

bool CPreview::ShowMetafile(PreviewWindowRecord& rec) {
    if (rec.fileType == 20) return ShowClipboardFile(rec);
    drawing_ = img::LoadMetafileDrawing(rec.path, rec.fileType == 22);
    Refresh();
    return drawing_.has_value();
}

// A plug-in of the trusted folders shows the file in a widget of its own, packed into a host
// window that covers the view and follows its size. The library stays loaded while it shows.
bool CPreview::ShowPluginWindow(PreviewWindowRecord& rec) {
    void* library = nullptr;
    if (const std::optional<PluginRow> row = FindPluginRow(rec.fileType, PluginFolders()))
        library = LoadPluginLibrary(OpenTrustedPlugin(*row));
    if (library) {
        using CreateFn = void* (*)(void*, int, int, int, int, int, unsigned long);
        using ViewFn = int (*)(void*, const char*);
        const auto create = reinterpret_cast<CreateFn>(::dlsym(library, "ViewMgrCreate"));
        const auto view = reinterpret_cast<ViewFn>(::dlsym(library, "ViewFile"));
        const auto destroy = reinterpret_cast<PluginDestroyFn>(::dlsym(library, "ViewMgrDestroy"));
        if (create && view) {
            const wxSize size = GetClientSize();
            pluginHost_ = new wxPanel(this, wxID_ANY, wxPoint(0, 0), size);
            constexpr unsigned long kChildStyle = 0x40000000ul;
            void* viewer = create(pluginHost_->GetHandle(), 0, 0, size.x, size.y, 1, kChildStyle);
            if (viewer && view(viewer, rec.path.c_str())) {
                pluginLibrary_ = library;
                pluginViewer_ = viewer;
                pluginDestroy_ = destroy;
                rec.viewerKind = PreviewViewerKind::PluginWindow;
                return true;
            }
            if (viewer && destroy) destroy(viewer);
            pluginHost_->Destroy();
            pluginHost_ = nullptr;
        }
        ::dlclose(library);
    }
    DrawPreviewMessage(kTextNoDecodingFilter);
    return false;
}

// The plug-in's viewer goes first, then the host window, then the library.
void CPreview::ClosePluginWindow() {
    if (pluginViewer_ && pluginDestroy_) pluginDestroy_(pluginViewer_);
    pluginViewer_ = nullptr;
    pluginDestroy_ = nullptr;
    if (pluginHost_) pluginHost_->Destroy();
    pluginHost_ = nullptr;
    if (pluginLibrary_) ::dlclose(pluginLibrary_);
    pluginLibrary_ = nullptr;
}

// A plug-in of the trusted folders turns the file into a Windows metafile in a child process;
// its bytes are read by the metafile player as any file's are.
bool CPreview::ShowPluginMetafile(PreviewWindowRecord& rec) {
    std::optional<std::vector<uint8_t>> bytes;
    if (const std::optional<PluginRow> row = FindPluginRow(rec.fileType, PluginFolders()))
        bytes = RunGetWmf(*row, rec.path);
    if (bytes) drawing_ = img::DrawingFile::FromBytes(std::move(*bytes), img::DrawingKind::Wmf);
    if (!drawing_) {
        DrawPreviewMessage(kTextNoDecodingFilter);
        return false;
    }
    rec.viewerKind = PreviewViewerKind::PluginMetafile;
    Refresh();
    return true;
}

// A clipboard file shows its metafile as a drawing, its picture fitted, its text as lines (kept
// in a private file while the view shows it).
bool CPreview::ShowClipboardFile(PreviewWindowRecord& rec) {
    img::MappedFile file;
    img::ClpContent clp;
    if (!file.Open(rec.path) || img::ReadClpFile(file.Bytes(), clp) != img::DecodeResult::Ok) return false;
    switch (clp.kind) {
    case img::ClpContentKind::Metafile:
    case img::ClpContentKind::Enhanced: drawing_ = img::DrawingFromClp(clp); break;
    case img::ClpContentKind::Picture: clpPicture_ = std::move(clp.picture); break;
    case img::ClpContentKind::Text: {
        clpText_ = img::WriteClpTextFile(clp.text);
        lines_.clear();
        size_t widest = 40;
        for (size_t at = 0; at <= clp.text.size();) {
            size_t end = clp.text.find('\n', at);
            if (end == std::string::npos) end = clp.text.size();
            std::string line = clp.text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            widest = std::max(widest, line.size());
            lines_.push_back(std::move(line));
            at = end + 1;
        }
        CreatePreviewListBox(rec, 8, int(widest))->SetItemCount(long(lines_.size()));
        return true;
    }
    case img::ClpContentKind::None: break;
    }
    Refresh();
    return drawing_.has_value() || !clpPicture_.IsNull();
}

bool CPreview::CopyDrawingToClipboard() {
    if (!drawing_) return false;
    // The desktop has no metafile picture: the drawing goes as SVG and as PNG at the size the
    // user enters, the screen's unless changed.
    const wxSize screen = wxGetDisplaySize();
    const std::optional<wxSize> size =
        services_.defineAreaSize ? services_.defineAreaSize(screen) : DefineAreaSize(wxGetTopLevelParent(this), screen);
    if (!size || CheckAreaSize(size->x, size->y) != AreaSizeCheck::Ok) return false;
    const std::string svg = drawing_->Svg(size->x, size->y);
    const std::string png = drawing_->Png(size->x, size->y);
    if (svg.empty() && png.empty()) return false;
    wxClipboardLocker lock;
    if (!lock) return false;
    auto* both = new wxDataObjectComposite();
    auto* pngData = new wxCustomDataObject(wxDataFormat("image/png"));
    pngData->SetData(png.size(), png.data());
    both->Add(pngData, true);
    auto* svgData = new wxCustomDataObject(wxDataFormat("image/svg+xml"));
    svgData->SetData(svg.size(), svg.data());
    both->Add(svgData);
    // A metafile also goes as its own bytes, which programs that read metafiles take back.
    const img::DrawingKind kind = drawing_->Kind();
    if (kind == img::DrawingKind::Wmf || kind == img::DrawingKind::Emf) {
        const std::vector<uint8_t>& bytes = drawing_->Bytes();
        auto* metaData =
            new wxCustomDataObject(wxDataFormat(kind == img::DrawingKind::Wmf ? "image/x-wmf" : "image/x-emf"));
        metaData->SetData(bytes.size(), bytes.data());
        both->Add(metaData);
    }
    return wxTheClipboard->SetData(both);
}

// The most pixels a picture file's Copy puts on the clipboard (the picture is held three times
// on the way: read, as an image, as the clipboard's copy).
constexpr uint64_t kMaxCopyPixels = uint64_t(1) << 26;

bool CPreview::CopyFileToClipboard(wxWindow* owner) {
    const PreviewWindowRecord* rec = core_.Record();
    if (!rec) return false;
    if (rec->fileType >= 20 && rec->fileType <= 24) return CopyDrawingToClipboard();
    EnsureImageHandlers();
    std::optional<RgbaImage> picture;
    const uint16_t code = rec->fileType;
    if (code == 1) {
        if (std::optional<IconResource> icon = ReadIconFromIcoFile(rec->path, 1)) {
            const int index = ChooseIconImage(owner, *icon);
            if (index >= 0) picture = DecodeIconImage(icon->images[size_t(index)]);
        }
    } else if (code == 2) {
        img::MappedFile f;
        if (f.Open(rec->path))
            if (std::optional<CursorPicture> cur = ReadCursorBytes(f.Bytes())) picture = std::move(cur->image);
    } else if (code == 5) {
        std::string problem;
        picture = ProgramIconPicture(owner, rec->path, &problem);
        if (!problem.empty())
            wxMessageBox(orv::gui::ShownText(problem), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, owner);
    } else if (code == 101 || code == 501 || code == 500) {
        picture = AnimationFramePicture();
    } else if (code >= 200 && code <= 299) {
        // Through the gate for pixels, within the clipboard's budget.
        img::PictureRequest request;
        request.code = code;
        request.limits.maxPixels = kMaxCopyPixels;
        img::PictureLoad load;
        const wxImage image = img::LoadPictureImage(rec->path, request, &load);
        if (!image.IsOk() && !load.Notice().empty()) SetStatusText(0, load.Notice());
        if (image.IsOk()) {
            RgbaImage rgba;
            rgba.width = image.GetWidth();
            rgba.height = image.GetHeight();
            rgba.pixels.resize(size_t(rgba.width) * rgba.height * 4);
            const unsigned char* rgb = image.GetData();
            for (size_t i = 0; i < size_t(rgba.width) * rgba.height; ++i) {
                std::copy(rgb + 3 * i, rgb + 3 * i + 3, &rgba.pixels[4 * i]);
                rgba.pixels[4 * i + 3] = image.HasAlpha() ? image.GetAlpha()[i] : 255;
            }
            picture = std::move(rgba);
        }
    }
    if (!picture) return false;
    wxClipboardLocker lock;
    if (!lock) return false;
    auto* both = new wxDataObjectComposite();
    both->Add(new wxBitmapDataObject(BitmapOf(*picture)), true);
    const std::string bmp = BmpFileBytes(*picture);
    auto* bmpData = new wxCustomDataObject(wxDataFormat("image/bmp"));
    bmpData->SetData(bmp.size(), bmp.data());
    both->Add(bmpData);
    return wxTheClipboard->SetData(both);
}

void CPreview::ExtractIconCommand() {
    const std::filesystem::path program = core_.Record()->path;
    wxWindow* owner = GetParent();
    wxString filter = Text(553);
    if (filter.EndsWith("|")) filter.RemoveLast();
    orv::gui::FileChoice choice{Text(559), program.parent_path(), {}, filter, wxFD_SAVE};
    const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(owner, choice);
    if (!chosen) return;
    // The chosen path keeps its case: on this system another case is another file.
    const std::filesystem::path target = EnsureIcoExtension(*chosen);
    std::error_code ec;
    if (std::filesystem::exists(target, ec) && !std::filesystem::is_directory(target, ec)) {
        const ReplaceAnswer a = ConfirmFileReplace(owner, program, target);
        if (a == ReplaceAnswer::Cancel || a == ReplaceAnswer::No) return;
    }
    // What went wrong goes under "Error extracting Icon".
    std::string reason;
    img::MappedFile f;
    std::optional<plat::pe::PeResources> pe;
    if (!f.Open(program))
        reason = FillName(LoadResourceText(kTextCannotRead), program);
    else if (!(pe = ParseProgramFile(f.Bytes())))
        reason = LoadResourceText(kTextNoResources);
    else if (pe->Names(plat::pe::ResId::Number(plat::pe::kRtGroupIcon)).empty())
        reason = LoadResourceText(kTextNoIcon);
    if (reason.empty()) {
        std::optional<plat::pe::ResId> group = ChooseIconGroup(owner, *pe);
        if (!group) return;  // cancelled: nothing to report
        std::optional<IconResource> icon = ReadIconGroup(*pe, *group);
        std::string error;
        if (!icon)
            reason = LoadResourceText(kTextIconDamaged);
        else if (!WriteIconToIcoFile(*icon, target, &error))
            reason = NameForDisplay(target.native()) + ": " + error;
        else
            return;
    }
    wxMessageBox(Text(507) + "\n" + orv::gui::ShownText(reason), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR,
                 owner);
}

// ---- registration ----

namespace {

class PreviewViewHolder : public app::ViewerView {
public:
    explicit PreviewViewHolder(CPreview* view) : view_(view) {}
    void* Window() override { return view_; }

private:
    CPreview* view_;
};

}  // namespace

void RegisterPreviewViewer(app::ViewerRegistry& registry, PreviewServices services) {
    auto& entry = registry[app::ViewerKind::Preview];
    entry.makeDocument = [] { return std::make_unique<PreviewDocument>(); };
    entry.makeView = [services](app::ViewerDocument& doc, void* parent) -> std::unique_ptr<app::ViewerView> {
        auto* view = new CPreview(doc, static_cast<wxWindow*>(parent), services);
        if (view->ShowFile() == 0) {
            // Not shown: the window goes and the dispatcher tries the hex viewer.
            view->Destroy();
            return nullptr;
        }
        return std::make_unique<PreviewViewHolder>(view);
    };
}

}  // namespace orv::preview
