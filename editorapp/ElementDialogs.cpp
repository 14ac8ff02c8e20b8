#include "editorapp/ElementDialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/fontenum.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "ui/ColorSheet.h"

namespace orv::textavo {
namespace {

wxString Res(unsigned id) { return wxString::FromUTF8(LoadResourceText(id)); }
std::string U(const wxString& s) { return s.utf8_string(); }

// Texts of the dialogs (string table ids).
constexpr unsigned kIdsFilterAll = 39668;
constexpr unsigned kIdsFilterPictures = 39669;
constexpr unsigned kIdsGetFileName = 39667;
constexpr unsigned kIdsFirstTitle = 39670;  // in ElementDialog order
constexpr unsigned kIdsAddCode = 39686;

std::vector<wxString> Items(std::initializer_list<const char*> texts) {
    std::vector<wxString> out;
    for (const char* t : texts) out.push_back(wxString::FromUTF8(t));
    return out;
}

const std::vector<wxString>& AlignItems() {
    static const std::vector<wxString> items = Items(
        {"(not set)", "Left", "Right", "Texttop", "Absmiddle", "Baseline", "Absbottom", "Bottom", "Middle", "Top"});
    return items;
}

// The shared machinery: controls bound to the fields of one struct; every change rebuilds the
// markup into the code box.
class ElementCodeDialog : public wxDialog {
public:
    ElementCodeDialog(wxWindow* parent, const wxString& title, plat::Profile& profile)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          profile_(profile) {
        grid_ = new wxFlexGridSizer(2, wxSize(8, 4));
        grid_->AddGrowableCol(1, 1);
    }

    wxTextCtrl* Text(const wxString& label, std::string* value) {
        auto* t = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(*value), wxDefaultPosition, wxSize(260, -1));
        t->Bind(wxEVT_TEXT, [this, t, value](wxCommandEvent&) {
            *value = U(t->GetValue());
            Changed();
        });
        Row(label, t);
        return t;
    }
    // An unsigned number in a range, with its spin arrows.
    wxSpinCtrl* Number(const wxString& label, unsigned* value, int min, int max) {
        auto* s = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(120, -1), wxSP_ARROW_KEYS,
                                 min, max, int(*value));
        auto take = [this, s, value](wxEvent&) {
            *value = unsigned(std::max(0, s->GetValue()));
            Changed();
        };
        s->Bind(wxEVT_SPINCTRL, take);
        s->Bind(wxEVT_TEXT, take);
        Row(label, s);
        return s;
    }
    // A number kept as text (it may be empty), digits only, with spin arrows from `start`.
    wxTextCtrl* SpinText(const wxString& label, std::string* value, int min, int max, int start) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        auto* t = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(*value), wxDefaultPosition, wxSize(100, -1), 0,
                                 wxTextValidator(wxFILTER_DIGITS));
        auto* spin =
            new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
        spin->SetRange(min, max);
        spin->SetValue(start);
        t->Bind(wxEVT_TEXT, [this, t, value, spin](wxCommandEvent&) {
            *value = U(t->GetValue());
            long n = 0;
            if (t->GetValue().ToLong(&n) && n >= spin->GetMin() && n <= spin->GetMax()) spin->SetValue(int(n));
            Changed();
        });
        spin->Bind(wxEVT_SPIN, [t](wxSpinEvent& e) { t->SetValue(wxString::Format("%d", e.GetPosition())); });
        box->Add(t, 1, wxALIGN_CENTER_VERTICAL);
        box->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
        Row(label, box);
        return t;
    }
    wxCheckBox* Check(const wxString& label, bool* value) {
        auto* c = new wxCheckBox(this, wxID_ANY, label);
        c->SetValue(*value);
        c->Bind(wxEVT_CHECKBOX, [this, c, value](wxCommandEvent&) {
            *value = c->GetValue();
            Changed();
        });
        Row(wxEmptyString, c);
        return c;
    }
    wxChoice* Choice(const wxString& label, const std::vector<wxString>& items, int* value) {
        auto* c = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(items.size()), items.data());
        c->SetSelection(*value >= 0 && *value < int(items.size()) ? *value : wxNOT_FOUND);
        c->Bind(wxEVT_CHOICE, [this, c, value](wxCommandEvent&) {
            *value = c->GetSelection();
            Changed();
        });
        Row(label, c);
        return c;
    }
    // A list whose entry's text is the field (empty for none).
    wxChoice* TextChoice(const wxString& label, const std::vector<wxString>& items, std::string* value) {
        auto* c = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(items.size()), items.data());
        c->SetStringSelection(wxString::FromUTF8(*value));
        c->Bind(wxEVT_CHOICE, [this, c, value](wxCommandEvent&) {
            *value = U(c->GetStringSelection());
            Changed();
        });
        Row(label, c);
        return c;
    }
    wxRadioBox* Radio(const wxString& label, const std::vector<wxString>& items, int* value) {
        auto* r = new wxRadioBox(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, int(items.size()),
                                 items.data(), 1, wxRA_SPECIFY_ROWS);
        r->SetSelection(*value >= 0 && *value < int(items.size()) ? *value : 0);
        *value = r->GetSelection();
        r->Bind(wxEVT_RADIOBOX, [this, r, value](wxCommandEvent&) {
            *value = r->GetSelection();
            Changed();
        });
        Row(wxEmptyString, r);
        return r;
    }
    // A file: its path, "..." to browse, and the form of the reference.
    wxTextCtrl* Path(const wxString& label, std::string* path, int* form, unsigned filter) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        auto* t = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(*path), wxDefaultPosition, wxSize(220, -1));
        auto* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(44, -1));
        const auto forms = Items({"Relative Path", "Absolute Path", "No Path"});
        auto* c = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(forms.size()), forms.data());
        c->SetSelection(*form >= 0 && *form <= 2 ? *form : 0);
        t->Bind(wxEVT_TEXT, [this, t, path](wxCommandEvent&) {
            *path = U(t->GetValue());
            Changed();
        });
        c->Bind(wxEVT_CHOICE, [this, c, form](wxCommandEvent&) {
            *form = c->GetSelection();
            Changed();
        });
        browse->Bind(wxEVT_BUTTON, [this, t, filter](wxCommandEvent&) {
            const wxString folder = wxString::FromUTF8(profile_.GetString("APP", "Open Directory"));
            wxFileDialog dlg(this, Res(kIdsGetFileName), folder, wxEmptyString, Res(filter),
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dlg.ShowModal() != wxID_OK) return;
            const std::string chosen = U(dlg.GetPath());
            profile_.WriteString("APP", "Open Directory", std::filesystem::path(chosen).parent_path().string());
            t->SetValue(dlg.GetPath());
        });
        box->Add(t, 1, wxALIGN_CENTER_VERTICAL);
        box->Add(browse, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
        box->Add(c, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        Row(label, box);
        return t;
    }
    // A colour: the 16 names, and a swatch that opens the Select Color sheet.
    wxChoice* Colour(const wxString& label, ColorChoice* colour, std::function<void()> chosen = {}) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        std::vector<wxString> names;
        for (int i = 0; i < kNamedColorCount; ++i) names.push_back(NamedColorText(i));
        auto* c = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(names.size()), names.data());
        c->SetSelection(colour->index >= 0 ? colour->index : wxNOT_FOUND);
        auto* swatch = new wxButton(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(44, -1));
        auto paint = [swatch, colour] {
            const uint32_t rgb = colour->rgb;
            swatch->SetBackgroundColour(wxColour((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
            swatch->Refresh();
        };
        if (colour->index >= 0) colour->rgb = NamedColorIndexToRgb(colour->index);
        paint();
        c->Bind(wxEVT_CHOICE, [this, c, colour, paint, chosen](wxCommandEvent&) {
            colour->index = c->GetSelection();
            colour->rgb = NamedColorIndexToRgb(colour->index);
            paint();
            if (chosen) chosen();
            Changed();
        });
        swatch->Bind(wxEVT_BUTTON, [this, c, colour, paint, chosen](wxCommandEvent&) {
            // The sheet speaks COLORREF: red in the low byte.
            const uint32_t rgb = colour->rgb;
            ui::CSelectColorSheet sheet(this, ((rgb >> 16) & 255) | (rgb & 0xFF00) | ((rgb & 255) << 16));
            if (sheet.ShowModal() != wxID_OK) return;
            const uint32_t ref = sheet.Color();
            colour->rgb = ((ref & 255) << 16) | (ref & 0xFF00) | ((ref >> 16) & 255);
            colour->text = sheet.ColorText().empty() ? std::string(wxString::Format("%06X", colour->rgb).utf8_string())
                                                     : sheet.ColorText();
            colour->index = -1;
            c->SetSelection(wxNOT_FOUND);
            paint();
            if (chosen) chosen();
            Changed();
        });
        box->Add(c, 1, wxALIGN_CENTER_VERTICAL);
        box->Add(swatch, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        Row(label, box);
        return c;
    }

    // Adds the code box and the buttons; the markup is built from here on.
    void Finish(std::function<std::string()> build) {
        build_ = std::move(build);
        code_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(460, 110),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
        code_->SetFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
        code_->SetName("code");
        auto* buttons = new wxStdDialogButtonSizer;
        auto* ok = new wxButton(this, wxID_OK, Res(kIdsAddCode));
        ok->SetDefault();
        buttons->AddButton(ok);
        buttons->AddButton(new wxButton(this, wxID_CANCEL));
        buttons->Realize();
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(grid_, 0, wxEXPAND | wxALL, 8);
        top->Add(code_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
        top->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);
        ready_ = true;
        Rebuild();
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == wxID_OK) Rebuild();
            e.Skip();
        });
    }

    void Rebuild() {
        if (!ready_) return;
        code = build_();
        wxString shown = wxString::FromUTF8(code);
        shown.Replace("\r\n", "\n");
        code_->ChangeValue(shown);
    }
    // The markup as built last (CR LF between lines, as the buffer takes it).
    std::string code;
    // Runs before every rebuild (fields that follow others).
    std::function<void()> onChange;

private:
    void Row(const wxString& label, wxWindow* w) {
        grid_->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid_->Add(w, 1, wxEXPAND);
    }
    void Row(const wxString& label, wxSizer* s) {
        grid_->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid_->Add(s, 1, wxEXPAND);
    }
    void Changed() {
        if (!ready_) return;
        if (onChange) onChange();
        Rebuild();
    }

    plat::Profile& profile_;
    wxFlexGridSizer* grid_;
    wxTextCtrl* code_ = nullptr;
    std::function<std::string()> build_;
    bool ready_ = false;
};

// The face names the desktop has, sorted (fontconfig lists a family once).
std::vector<wxString> FaceNames() {
    wxArrayString names = wxFontEnumerator::GetFacenames();
    names.Sort();
    std::vector<wxString> out;
    for (const wxString& n : names)
        if (!n.StartsWith("@")) out.push_back(n);
    return out;
}

}  // namespace

std::optional<std::string> RunElementDialog(wxWindow* parent, ElementDialog kind, const CodeContext& ctx,
                                            plat::Profile& profile) {
    ElementCodeDialog dlg(parent, Res(kIdsFirstTitle + unsigned(kind)), profile);
    // Each dialog's fields live here for the dialog's life.
    ImageFields image;
    EmbedFields embed;
    FileNameFields fileName;
    LinkFields link;
    TableFields table;
    ColorFields color;
    std::string colorCode;
    FontFields font;
    BookmarkFields bookmark;
    RuleFields rule;
    ListFields list;
    MarqueeFields marquee;
    FormTextFields formText;
    HiddenInputFields hidden;
    FormButtonsFields buttons;
    ListBoxFields listBox;
    TextAreaFields area;
    std::string examined;  // the picture whose size was read last

    switch (kind) {
    case ElementDialog::Image: {
        image.sourceForm = int(profile.GetInt("html image", "path", 0));
        image.lowForm = int(profile.GetInt("html image", "low res path", 0));
        dlg.Path("&Image source:", &image.source, &image.sourceForm, kIdsFilterPictures);
        dlg.Path("&Low resolution:", &image.lowSource, &image.lowForm, kIdsFilterPictures);
        dlg.Text("Alternate text:", &image.alt);
        dlg.Choice("&Alignment:", AlignItems(), &image.align);
        dlg.Number("Border size:", &image.border, 0, 10);
        dlg.Number("Horizontal spacing:", &image.hspace, 0, 10);
        dlg.Number("Vertical spacing:", &image.vspace, 0, 10);
        wxSpinCtrl* width = dlg.Number("Width:", &image.width, 0, 100000);
        dlg.Check("% (width)", &image.widthPercent);
        wxSpinCtrl* height = dlg.Number("Height:", &image.height, 0, 100000);
        dlg.Check("% (height)", &image.heightPercent);
        dlg.onChange = [&image, &examined, width, height] {
            if (image.source == examined) return;
            examined = image.source;
            if (auto size = ReadPictureSize(image.source)) {
                image.width = size->first;
                image.height = size->second;
                width->SetValue(int(size->first));
                height->SetValue(int(size->second));
            }
        };
        dlg.Finish([&] { return BuildCode(image, ctx); });
        break;
    }
    case ElementDialog::Embed: {
        dlg.Path("&File name:", &embed.source, &embed.form, kIdsFilterAll);
        wxTextCtrl* width = dlg.SpinText("Width:", &embed.width, 0, 100000, 0);
        dlg.Check("% (width)", &embed.widthPercent);
        wxTextCtrl* height = dlg.SpinText("Height:", &embed.height, 0, 100000, 0);
        dlg.Check("% (height)", &embed.heightPercent);
        dlg.onChange = [&embed, &examined, width, height] {
            if (embed.source == examined) return;
            examined = embed.source;
            if (auto size = ReadPictureSize(embed.source)) {
                embed.width = std::to_string(size->first);
                embed.height = std::to_string(size->second);
                width->ChangeValue(wxString::FromUTF8(embed.width));
                height->ChangeValue(wxString::FromUTF8(embed.height));
            }
        };
        dlg.Finish([&] { return BuildCode(embed, ctx); });
        break;
    }
    case ElementDialog::FileName:
        dlg.Path("&File name:", &fileName.path, &fileName.form, kIdsFilterAll);
        dlg.Finish([&] { return BuildCode(fileName, ctx); });
        break;
    case ElementDialog::Link: {
        dlg.Path("&Link:", &link.link, &link.form, kIdsFilterAll);
        std::vector<wxString> protocols;
        for (int i = 0; i < kLinkProtocolCount; ++i) protocols.push_back(LinkProtocolText(i));
        dlg.Choice("Type:", protocols, &link.protocol);
        dlg.Text("Text:", &link.shown);
        dlg.Text("Subject (for mailto):", &link.subject);
        dlg.Finish([&] { return BuildCode(link, ctx); });
        break;
    }
    case ElementDialog::Table:
        dlg.Number("Row:", &table.rows, 1, int(kMaxTableCount));
        dlg.Number("Column:", &table.columns, 1, int(kMaxTableCount));
        dlg.SpinText("Width:", &table.width, 0, 100000, 0);
        dlg.Check("% (width)", &table.widthPercent);
        dlg.Path("&Image:", &table.image, &table.imageForm, kIdsFilterPictures);
        dlg.Choice("Table &alignment:", Items({"Align Left", "Center", "Align Right"}), &table.tableAlign);
        dlg.Colour("Table background:", &table.tableBackground);
        dlg.SpinText("Border size:", &table.border, 1, 100, 1);
        dlg.Colour("Table border color:", &table.tableBorder);
        dlg.SpinText("Cell spacing:", &table.spacing, 1, 100, 1);
        dlg.SpinText("Cell padding:", &table.padding, 1, 100, 1);
        dlg.Choice("Cell a&lignment:", AlignItems(), &table.cellAlign);
        dlg.Colour("Cell background:", &table.cellBackground);
        dlg.Check("Word wrap", &table.wordWrap);
        dlg.Colour("Cell border color:", &table.cellBorder);
        dlg.Finish([&] { return BuildCode(table, ctx); });
        break;
    case ElementDialog::Color:
        dlg.Choice("Select the type of color:",
                   Items({"COLOR=xxxxxx", "BGCOLOR=xxxxxx", "TEXT=xxxxxx", "LINK=xxxxxx", "VLINK=xxxxxx",
                          "ALINK=xxxxxx", "xxxxxx"}),
                   &color.type);
        dlg.Colour("Color:", &color.color);
        dlg.Finish([&] { return colorCode = BuildCode(color, colorCode); });
        break;
    case ElementDialog::Font: {
        std::vector<wxString> sizes = Items({"1", "2", "3", "4", "5", "6", "7"});
        wxCheckBox* useFace = dlg.Check("&Name", &font.useFace);
        dlg.TextChoice("Face:", FaceNames(), &font.face);
        wxCheckBox* useSize = dlg.Check("&Size", &font.useSize);
        dlg.TextChoice("Size:", sizes, &font.size);
        wxCheckBox* useColor = dlg.Check("&Color", &font.useColor);
        dlg.Colour("Color:", &font.color, [&font, useColor] {
            font.useColor = true;
            useColor->SetValue(true);
        });
        dlg.Check("Bold", &font.bold);
        dlg.Check("&Italic", &font.italic);
        dlg.Check("&Underline", &font.underline);
        dlg.Check("&Strikeout", &font.strikeout);
        // Choosing a face or a size ticks its box.
        std::string lastFace, lastSize;
        dlg.onChange = [&font, useFace, useSize, lastFace, lastSize]() mutable {
            if (font.face != lastFace) {
                lastFace = font.face;
                font.useFace = true;
                useFace->SetValue(true);
            }
            if (font.size != lastSize) {
                lastSize = font.size;
                font.useSize = true;
                useSize->SetValue(true);
            }
        };
        dlg.Finish([&] { return BuildCode(font); });
        break;
    }
    case ElementDialog::Bookmark:
        dlg.Text("Bookmark:", &bookmark.name);
        dlg.Finish([&] { return BuildCode(bookmark); });
        break;
    case ElementDialog::HorizontalRule:
        dlg.SpinText("Width:", &rule.width, 0, 100000, 0);
        dlg.Check("%", &rule.percent);
        dlg.Choice("&Alignment:", Items({"Align Left", "Center", "Align Right"}), &rule.align);
        dlg.Finish([&] { return BuildCode(rule); });
        break;
    case ElementDialog::List: {
        dlg.Radio("Kind", Items({"Bullet", "Number", "Block"}), &list.kind);
        wxChoice* style = dlg.Choice("Type:", Items({"Circle", "Disk", "Square"}), &list.style);
        dlg.Number("Numbers of items:", &list.count, 1, 100);
        dlg.SpinText("Starting number:", &list.start, 1, 100, 1);
        // A change of kind refills the style list with that kind's entries.
        int shownKind = list.kind;
        dlg.onChange = [&list, style, shownKind]() mutable {
            if (list.kind == shownKind) return;
            shownKind = list.kind;
            list.style = RefilledListStyle(list.kind, list.style);
            if (list.kind == kListBlock) {
                style->Enable(false);
                return;
            }
            style->Enable(true);
            style->Clear();
            const auto items = list.kind == kListBullet
                                   ? Items({"Circle", "Disk", "Square"})
                                   : Items({"1,2,3...", "I,II,III...", "i,ii,iii...", "A,B,C...", "a,b,c..."});
            for (const wxString& i : items) style->Append(i);
            style->SetSelection(list.style);
        };
        dlg.Finish([&] { return BuildCode(list); });
        break;
    }
    case ElementDialog::Marquee:
        dlg.TextChoice("Behavior:", Items({"Scroll", "Slide", "Alternate"}), &marquee.behavior);
        dlg.TextChoice("Align:", Items({"Top", "Middle", "Bottom"}), &marquee.align);
        dlg.TextChoice("Direction:", Items({"Left", "Right"}), &marquee.direction);
        dlg.SpinText("Width:", &marquee.width, 0, 100000, 0);
        dlg.SpinText("Height:", &marquee.height, 0, 100000, 0);
        dlg.SpinText("Horizontal spacing:", &marquee.hspace, 0, 10, 0);
        dlg.SpinText("Vertical spacing:", &marquee.vspace, 0, 10, 0);
        dlg.SpinText("Loop:", &marquee.loop, 0, 100, 1);
        dlg.SpinText("Delay:", &marquee.delay, 0, 32767, 400);
        dlg.SpinText("Speed:", &marquee.speed, 0, 100, 4);
        dlg.Colour("Color:", &marquee.color);
        dlg.Text("Text:", &marquee.text);
        dlg.Finish([&] { return BuildCode(marquee); });
        break;
    case ElementDialog::FormText:
        // With neither button ticked the field is a password field: the list shows so.
        if (formText.kind < 0) formText.kind = 1;
        dlg.Radio("Kind", Items({"Text", "Password"}), &formText.kind);
        dlg.Number("Input lines:", &formText.lines, 1, 100);
        dlg.SpinText("Size:", &formText.size, 0, 100, 0);
        dlg.SpinText("Max length:", &formText.maxLength, 0, 100, 0);
        dlg.Finish([&] { return BuildCode(formText); });
        break;
    case ElementDialog::HiddenInput:
        dlg.Number("Numbers of hidden inputs:", &hidden.count, 0, 100);
        dlg.Finish([&] { return BuildCode(hidden); });
        break;
    case ElementDialog::FormButtons:
        dlg.Radio("Kind", Items({"Checkboxes", "Radio buttons"}), &buttons.kind);
        dlg.Text("Group name:", &buttons.group);
        dlg.Number("Numbers of buttons:", &buttons.count, 1, 100);
        dlg.Finish([&] { return BuildCode(buttons); });
        break;
    case ElementDialog::FormListBox: {
        dlg.Radio("Kind", Items({"Listbox", "Droplist"}), &listBox.kind);
        dlg.Number("Options:", &listBox.options, 1, 100);
        wxTextCtrl* size = dlg.SpinText("Size of listbox:", &listBox.size, 1, 100, 1);
        dlg.Text("Name:", &listBox.name);
        // A drop list shows one line.
        dlg.onChange = [&listBox, size] {
            if (listBox.kind == 1 && listBox.size != "1") {
                listBox.size = "1";
                size->ChangeValue("1");
            }
        };
        dlg.Finish([&] { return BuildCode(listBox); });
        break;
    }
    case ElementDialog::TextArea:
        dlg.SpinText("Rows:", &area.rows, 1, 32767, 1);
        dlg.SpinText("Columns:", &area.columns, 1, 32767, 1);
        dlg.Text("Name:", &area.name);
        dlg.Finish([&] { return BuildCode(area); });
        break;
    }
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return dlg.code;
}

}  // namespace orv::textavo
