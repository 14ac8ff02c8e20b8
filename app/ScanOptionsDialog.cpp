/*
 * Builds a dialog from a scanner's option list and turns its controls back into a scan request or
 * profile entries. The constructor makes a control only for an option it finds with usable choices
 * or a usable range, so a null control pointer means the setting is not offered. Fill and Remember
 * test those pointers before they read a control. Remember gets its values by running Fill on a
 * request of its own, so what is kept matches what a scan would be given.
 */
#include "app/ScanOptionsDialog.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "platform/scan/ScanProtocol.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::app {

namespace {

constexpr unsigned kOptionsTitle = 40667;  // "Scan Options"
constexpr unsigned kModeLabel = 40670;
constexpr unsigned kResolutionLabel = 40671;
constexpr unsigned kSourceLabel = 40672;
constexpr unsigned kAreaLabel = 40674;  // "Scan area (%s)"
constexpr unsigned kEdgeLabels[4] = {40675, 40676, 40677, 40678};
constexpr const char* kScanSection = "Scan";
// The order matters: one index picks the name here, the label in kEdgeLabels, the control in area_
// and the position in the kept "Area" text.
constexpr const char* kAreaNames[4] = {"tl-x", "tl-y", "br-x", "br-y"};

wxString W(const std::string& s) { return orv::gui::ShownText(s); }

// The result points into `options`, so it is good only while that vector lives unchanged; the
// constructor doesn't keep it.
const plat::scan::ScanOption* Find(const std::vector<plat::scan::ScanOption>& options, const char* name) {
    for (const auto& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// The whole text must be a number: "300" gives 300, while "300 dpi" or an empty text gives the
// fallback. from_chars ignores the locale, so the decimal sign is a point everywhere.
double Number(const std::string& text, double fallback) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    return ec == std::errc() && p == end ? v : fallback;
}

// A choice of the option's list, at `wanted` when the list has it, else at the device's value.
wxChoice* ListChoice(wxWindow* parent, const plat::scan::ScanOption& o, const std::string& wanted) {
    auto* c = new wxChoice(parent, wxID_ANY);
    for (const auto& v : o.choices) c->Append(W(v));
    // With neither value in the list the first entry is chosen, so the list must not be empty; the
    // callers check that first.
    if (!c->SetStringSelection(W(wanted)) && !c->SetStringSelection(W(o.value))) c->SetSelection(0);
    return c;
}

}  // namespace

ScanOptionsDialog::ScanOptionsDialog(wxWindow* parent, const std::vector<plat::scan::ScanOption>& options,
                                     const plat::Profile& profile)
    : wxDialog(parent, wxID_ANY, W(LoadResourceText(kOptionsTitle))) {
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    auto row = [&](unsigned label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, W(LoadResourceText(label))), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    const auto* mode = Find(options, "mode");
    if (mode && !mode->choices.empty()) {
        mode_ = ListChoice(this, *mode, profile.GetString(kScanSection, "Mode"));
        row(kModeLabel, mode_);
    }
    if (const auto* res = Find(options, "resolution")) {
        // Zero stands for nothing kept; the text then stays empty and Number falls back to the
        // device's value.
        const int keptDpi = profile.GetInt(kScanSection, "Resolution", 0);
        const std::string kept = keptDpi > 0 ? std::to_string(keptDpi) : std::string();
        if (!res->choices.empty()) {
            resolutionList_ = ListChoice(this, *res, kept);
            row(kResolutionLabel, resolutionList_);
        } else if (res->range && res->max >= res->min) {
            // The control holds whole numbers, so the limits round inwards to stay within the
            // device's range: 50.5 to 1200.7 becomes 51 to 1200.
            const int lo = int(std::ceil(res->min)), hi = int(std::floor(res->max));
            // The kept value comes first, then the device's, then the lowest. A value kept from
            // another scanner may lie outside this range: 2400 with a top of 1200 starts at 1200.
            const int value = std::clamp(int(Number(kept, Number(res->value, lo))), lo, hi);
            resolutionRange_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                              wxSP_ARROW_KEYS, lo, hi, value);
            row(kResolutionLabel, resolutionRange_);
        }
    }
    const auto* source = Find(options, "source");
    if (source && !source->choices.empty()) {
        source_ = ListChoice(this, *source, profile.GetString(kScanSection, "Source Kind"));
        row(kSourceLabel, source_);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL | wxEXPAND, 12);

    const plat::scan::ScanOption* edges[4];
    for (int i = 0; i < 4; ++i) edges[i] = Find(options, kAreaNames[i]);
    // All four edges need a real range or none is shown, which is why Fill and Remember look at
    // area_[0] alone.
    if (std::all_of(std::begin(edges), std::end(edges),
                    [](const auto* e) { return e && e->range && e->max > e->min; })) {
        // The kept area, where it fits this scanner; else the scanner's own.
        std::vector<double> kept;
        const std::string text = profile.GetString(kScanSection, "Area");
        // Splits at the commas. For "0,0,210,297" the last search finds none, so the piece ends at
        // the text's size, 11, and `at` becomes 12, which ends the loop.
        for (size_t at = 0; at <= text.size() && !text.empty();) {
            const size_t comma = std::min(text.find(',', at), text.size());
            // An unreadable piece becomes NAN rather than being dropped, so the later edges keep
            // their positions.
            kept.push_back(Number(text.substr(at, comma - at), NAN));
            at = comma + 1;
        }
        std::string label = LoadResourceText(kAreaLabel);
        if (const size_t at = label.find("%s"); at != std::string::npos) label.replace(at, 2, edges[0]->unit);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, W(label));
        auto* areaGrid = new wxFlexGridSizer(4, 8, 8);
        for (int i = 0; i < 4; ++i) {
            const auto& e = *edges[i];
            // Without a readable device value the first two edges start at their minimum and the
            // last two at their maximum, giving the largest area.
            double value = Number(e.value, i < 2 ? e.min : e.max);
            // Each edge is judged alone: a kept right edge of 500 with a maximum of 216 is passed
            // over while the other three still apply. NAN fails both comparisons.
            if (kept.size() == 4 && kept[size_t(i)] >= e.min && kept[size_t(i)] <= e.max) value = kept[size_t(i)];
            area_[i] =
                new wxSpinCtrlDouble(box->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, e.min, e.max, value, e.step > 0 ? e.step : 1.0);
            area_[i]->SetDigits(1);
            areaGrid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, W(LoadResourceText(kEdgeLabels[i]))), 0,
                          wxALIGN_CENTER_VERTICAL);
            areaGrid->Add(area_[i], 1, wxEXPAND);
        }
        box->Add(areaGrid, 1, wxALL | wxEXPAND, 8);
        top->Add(box, 0, wxLEFT | wxRIGHT | wxEXPAND, 12);
    }
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    SetSizerAndFit(top);
    CentreOnParent();
}

// Settings without a control leave their request fields untouched. The area is appended to the
// options, so a second call on the same request adds the four edges again.
void ScanOptionsDialog::Fill(plat::scan::ScanRequest& r) const {
    if (mode_ && mode_->GetSelection() >= 0) r.mode = orv::gui::TextFromToolkit(mode_->GetStringSelection());
    if (resolutionList_ && resolutionList_->GetSelection() >= 0)
        r.resolution = int(std::lround(Number(orv::gui::TextFromToolkit(resolutionList_->GetStringSelection()), 0)));
    if (resolutionRange_) r.resolution = resolutionRange_->GetValue();
    if (source_ && source_->GetSelection() >= 0) r.source = orv::gui::TextFromToolkit(source_->GetStringSelection());
    if (area_[0]) {
        // Edges typed the wrong way round still make the area between them.
        const double x0 = area_[0]->GetValue(), y0 = area_[1]->GetValue();
        const double x1 = area_[2]->GetValue(), y1 = area_[3]->GetValue();
        // A left edge of 200 and a right edge of 10 go out as tl-x 10 and br-x 200.
        const double values[4] = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        for (int i = 0; i < 4; ++i) r.options.emplace_back(kAreaNames[i], plat::scan::proto::RealTextOf(values[i]));
    }
}

void ScanOptionsDialog::Remember(plat::Profile& profile) const {
    plat::scan::ScanRequest r;
    Fill(r);
    if (mode_) profile.WriteString(kScanSection, "Mode", r.mode);
    if (resolutionList_ || resolutionRange_) profile.WriteInt(kScanSection, "Resolution", r.resolution);
    if (source_) profile.WriteString(kScanSection, "Source Kind", r.source);
    if (area_[0]) {
        std::string area;
        // Joins the values in the order Fill added them, which is the order the constructor reads
        // back by position.
        for (const auto& [name, value] : r.options) area += (area.empty() ? "" : ",") + value;
        profile.WriteString(kScanSection, "Area", area);
    }
}

}  // namespace orv::app
