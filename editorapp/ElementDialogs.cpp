/*
 * Runs the modal dialogs that turn a form of fields into a piece of HTML and returns its text.
 * RunElementDialog loads the dialog for the requested element and binds its controls by pointer to
 * a field struct among its own locals. It then hands Finish a builder that makes markup from those
 * fields. From then on a control event writes its field, lets an optional hook adjust fields that
 * depend on it, and rebuilds the markup into the code box. Binding has to come before Finish,
 * because changes are ignored until it has run.
 */
#include "editorapp/ElementDialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/fontenum.h>
#include <wx/radiobox.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "common/ResourceText.h"
#include "editorapp/TextavoResources.h"
#include "platform/profile/Profile.h"
#include "ui/ColorSheet.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv::textavo {
namespace {

wxString Res(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }
std::string U(const wxString& s) { return orv::gui::TextFromToolkit(s); }

// Texts of the dialogs (string table ids).
constexpr unsigned kIdsFilterAll = 39668;
constexpr unsigned kIdsFilterPictures = 39669;
constexpr unsigned kIdsGetFileName = 39667;

// The dialogs of the resource file, in ElementDialog order.
constexpr const char* kDialogResources[] = {
    "IDD_HTML_IMAGE",       "IDD_HTML_COLOR",        "IDD_HTML_FONT",         "IDD_HTML_LINK",
    "IDD_HTML_BOOKMARK",    "IDD_HTML_MARQUEE",      "IDD_HTML_TABLE",        "IDD_HTML_FORM_TEXT",
    "IDD_HTML_FORM_HIDDEN", "IDD_HTML_FORM_BUTTONS", "IDD_HTML_FORM_LISTBOX", "IDD_HTML_FORM_TEXTAREA",
    "IDD_HTML_EMBED",       "IDD_HTML_RULE",         "IDD_HTML_LIST",         "IDD_HTML_FILE_NAME",
};

std::vector<wxString> Items(std::initializer_list<const char*> texts) {
    std::vector<wxString> out;
    for (const char* t : texts) out.push_back(orv::gui::ToolkitText(t));
    return out;
}

// The shared machinery: the dialog from the resource file, its named controls bound to the
// fields of one struct; every change rebuilds the markup into the code box.
class ElementCodeDialog : public wxDialog {
public:
    // The wxDialog base is default constructed and LoadDialog then creates the window into this
    // object, so the resource's controls become its children and Find can reach them. The
    // resources have to be initialised before that load. A missing dialog or control throws here
    // or while binding, before anything is shown.
    ElementCodeDialog(wxWindow* parent, const char* resource, plat::Profile& profile) : profile_(profile) {
        InitTextavoResources();
        if (!wxXmlResource::Get()->LoadDialog(this, parent, resource))
            throw std::runtime_error(std::string("missing dialog resource ") + resource);
        code_ = Find<wxTextCtrl>("IDC_CODE");
        code_->SetFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
    }

    // The handler keeps the raw pointer, so the string has to stay in place as long as the dialog
    // can send events; the same holds for the other binding methods. ChangeValue fills the control
    // without a text event, so showing the starting value does not count as an edit.
    wxTextCtrl* Text(const char* name, std::string* value) {
        auto* t = Find<wxTextCtrl>(name);
        t->ChangeValue(orv::gui::ToolkitText(*value));
        t->Bind(wxEVT_TEXT, [this, t, value](wxCommandEvent&) {
            *value = U(t->GetValue());
            Changed();
        });
        return t;
    }
    // An unsigned number in the range the resource gives, with its spin arrows.
    wxSpinCtrl* Number(const char* name, unsigned* value) {
        auto* s = Find<wxSpinCtrl>(name);
        s->SetValue(int(*value));
        // Shared by the arrows and by typing, which arrive as different events; a change reported
        // through both only rebuilds twice. The clamp at 0 comes before the conversion, since -1
        // as unsigned would become a huge number.
        auto take = [this, s, value](wxEvent&) {
            *value = unsigned(std::max(0, s->GetValue()));
            Changed();
        };
        s->Bind(wxEVT_SPINCTRL, take);
        s->Bind(wxEVT_TEXT, take);
        return s;
    }
    // A number kept as text (it may be empty), digits only, with the spin arrows beside it (named
    // <name>_SPIN: its range and starting value are the resource's).
    wxTextCtrl* SpinText(const char* name, std::string* value) {
        auto* t = Find<wxTextCtrl>(name);
        auto* spin = Find<wxSpinButton>((std::string(name) + "_SPIN").c_str());
        // The validator filters the characters typed. An empty text passes and is stored as an
        // empty string, which is how a field can be left unset.
        t->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        t->ChangeValue(orv::gui::ToolkitText(*value));
        t->Bind(wxEVT_TEXT, [this, t, value, spin](wxCommandEvent&) {
            *value = U(t->GetValue());
            long n = 0;
            // Brings the arrows to the typed number so that the next click continues from it:
            // after typing 40, one step up gives 41 if the range and the step of 1 allow it. An
            // empty or out-of-range text leaves the arrows where they were, though the field has
            // already taken the text.
            if (t->GetValue().ToLong(&n) && n >= spin->GetMin() && n <= spin->GetMax()) spin->SetValue(int(n));
            Changed();
        });
        // SetValue, unlike ChangeValue, raises the text event, so an arrow click goes through the
        // handler above, which stores the field and rebuilds. With ChangeValue the number would
        // show but the markup would not follow.
        spin->Bind(wxEVT_SPIN, [t](wxSpinEvent& e) { t->SetValue(wxString::Format("%d", e.GetPosition())); });
        return t;
    }
    wxCheckBox* Check(const char* name, bool* value) {
        auto* c = Find<wxCheckBox>(name);
        c->SetValue(*value);
        c->Bind(wxEVT_CHECKBOX, [this, c, value](wxCommandEvent&) {
            *value = c->GetValue();
            Changed();
        });
        return c;
    }
    // A list whose selection is the field; `items` replace the resource's entries when given.
    wxChoice* Choice(const char* name, int* value, const std::vector<wxString>& items = {}) {
        auto* c = Find<wxChoice>(name);
        // Replacing the entries drops the selection, so this has to come before the selection is
        // set.
        if (!items.empty()) c->Set(int(items.size()), items.data());
        // An index outside the list shows as no selection instead of reaching the control: with
        // three entries, 3 or -1 selects nothing. The field itself keeps its value until the user
        // picks an entry.
        c->SetSelection(*value >= 0 && *value < int(c->GetCount()) ? *value : wxNOT_FOUND);
        c->Bind(wxEVT_CHOICE, [this, c, value](wxCommandEvent&) {
            *value = c->GetSelection();
            Changed();
        });
        return c;
    }
    // A list whose entry's text is the field (empty for none).
    wxChoice* TextChoice(const char* name, std::string* value, const std::vector<wxString>& items = {}) {
        auto* c = Find<wxChoice>(name);
        if (!items.empty()) c->Set(int(items.size()), items.data());
        // SetStringSelection leaves the selection alone when no entry matches, so it is cleared
        // first; a text that is not in the list then shows as nothing selected rather than as an
        // unrelated entry.
        c->SetSelection(wxNOT_FOUND);
        c->SetStringSelection(orv::gui::ToolkitText(*value));
        c->Bind(wxEVT_CHOICE, [this, c, value](wxCommandEvent&) {
            *value = U(c->GetStringSelection());
            Changed();
        });
        return c;
    }
    wxRadioBox* Radio(const char* name, int* value) {
        auto* r = Find<wxRadioBox>(name);
        // A radio box has to show one button, so an index out of range falls back to the first.
        // The result is written back to the field, unlike in Choice, so that the markup agrees
        // with the button shown: a field of -1 becomes 0 here.
        r->SetSelection(*value >= 0 && *value < int(r->GetCount()) ? *value : 0);
        *value = r->GetSelection();
        r->Bind(wxEVT_RADIOBOX, [this, r, value](wxCommandEvent&) {
            *value = r->GetSelection();
            Changed();
        });
        return r;
    }
    // A file: its path, "..." to browse (<name>_BROWSE), and the form of the reference (<name>_FORM).
    wxTextCtrl* Path(const char* name, std::string* path, int* form, unsigned filter) {
        auto* t = Find<wxTextCtrl>(name);
        auto* browse = Find<wxButton>((std::string(name) + "_BROWSE").c_str());
        auto* c = Find<wxChoice>((std::string(name) + "_FORM").c_str());
        // Shared by the typing and the browsing handlers, which both outlive this call; the last
        // of them to go frees it.
        auto box = std::make_shared<orv::gui::PathBox>(t);
        box->Set(*path);
        c->SetSelection(*form >= 0 && *form <= 2 ? *form : 0);
        t->Bind(wxEVT_TEXT, [this, box, path](wxCommandEvent&) {
            *path = box->Get().native();
            Changed();
        });
        c->Bind(wxEVT_CHOICE, [this, c, form](wxCommandEvent&) {
            *form = c->GetSelection();
            Changed();
        });
        // Browsing starts in the directory of the last file chosen, kept in the profile and so
        // shared by the path fields of these dialogs. Cancelling returns before anything is
        // written, leaving the path, the directory and the markup as they were.
        browse->Bind(wxEVT_BUTTON, [this, box, path, filter](wxCommandEvent&) {
            orv::gui::FileChoice choice{Res(kIdsGetFileName),
                                        profile_.GetString("APP", "Open Directory"),
                                        {},
                                        Res(filter),
                                        wxFD_OPEN | wxFD_FILE_MUST_EXIST};
            const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(this, choice);
            if (!chosen) return;
            profile_.WriteString("APP", "Open Directory", chosen->parent_path().native());
            // The field is set and the rebuild run directly below, so the outcome does not depend
            // on whether filling the box raises a text event.
            box->Set(*chosen);
            *path = chosen->native();
            Changed();
        });
        return t;
    }
    // A colour: the 16 names, and a swatch (<name>_SWATCH) that opens the Select Color sheet.
    wxChoice* Colour(const char* name, ColorChoice* colour, std::function<void()> chosen = {}) {
        std::vector<wxString> names;
        for (int i = 0; i < kNamedColorCount; ++i) names.push_back(NamedColorText(i));
        auto* c = Find<wxChoice>(name);
        c->Set(int(names.size()), names.data());
        c->SetSelection(colour->index >= 0 ? colour->index : wxNOT_FOUND);
        auto* swatch = Find<wxButton>((std::string(name) + "_SWATCH").c_str());
        // Colours are held as red, green, blue from the high byte down, so 0xFF8000 paints red
        // 255, green 128, blue 0.
        auto paint = [swatch, colour] {
            const uint32_t rgb = colour->rgb;
            swatch->SetBackgroundColour(wxColour((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
            swatch->Refresh();
        };
        // For a named colour the index decides and the stored rgb is derived from it; a negative
        // index means a custom colour whose rgb is kept. This comes before the first paint so that
        // the swatch matches the list.
        if (colour->index >= 0) colour->rgb = NamedColorIndexToRgb(colour->index);
        paint();
        // The optional callback runs before Changed, so fields it sets are already in the markup
        // that Changed rebuilds. The swatch handler below keeps the same order.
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
            // Swaps the red and blue bytes and leaves green in place: 0xFF8000 goes in as
            // 0x0080FF. The same swap is applied to the sheet's answer on the way back.
            ui::CSelectColorSheet sheet(this, ((rgb >> 16) & 255) | (rgb & 0xFF00) | ((rgb & 255) << 16));
            if (sheet.ShowModal() != wxID_OK) return;
            const uint32_t ref = sheet.Color();
            colour->rgb = ((ref & 255) << 16) | (ref & 0xFF00) | ((ref >> 16) & 255);
            // Uses the sheet's own text for the colour when it gives one, else six hex digits
            // padded with zeros, so pure blue becomes 0000FF rather than FF.
            colour->text = sheet.ColorText().empty() ? orv::gui::TextFromToolkit(wxString::Format("%06X", colour->rgb))
                                                     : sheet.ColorText();
            // Marks the colour as custom, and the list is cleared to match, so that no name stands
            // beside a colour it does not describe.
            colour->index = -1;
            c->SetSelection(wxNOT_FOUND);
            paint();
            if (chosen) chosen();
            Changed();
        });
        return c;
    }

    // The markup is built from here on.
    void Finish(std::function<std::string()> build) {
        // Call this last, once the controls are bound and onChange is set. Fit runs after the
        // lists have been filled, so it can allow for their new entries, and the first Rebuild
        // needs ready_ to be set already.
        build_ = std::move(build);
        Fit();
        ready_ = true;
        Rebuild();
        // Rebuilds once more on OK, so the returned markup reflects the fields at that moment.
        // Skip passes the event on to the dialog's own handling, which validates and closes it;
        // without it OK and Cancel would do nothing.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == wxID_OK) Rebuild();
            e.Skip();
        });
    }

    // Keeps the result twice: code holds the text to return with its CR LF line ends, while the
    // box gets a copy with plain LF for display. The box is output only, as its content is not
    // read back here.
    void Rebuild() {
        if (!ready_) return;
        code = build_();
        wxString shown = orv::gui::ToolkitText(code);
        shown.Replace("\r\n", "\n");
        code_->ChangeValue(shown);
    }
    // The markup as built last (CR LF between lines, as the buffer takes it).
    std::string code;
    // Runs before every rebuild (fields that follow others).
    std::function<void()> onChange;

private:
    template <typename T>
    T* Find(const char* name) {
        // The cast gives null both for a control that is absent and for one of another class, so
        // either mismatch between the resource and the code ends in the exception below instead of
        // a null pointer in use.
        auto* w = dynamic_cast<T*>(FindWindow(wxXmlResource::GetXRCID(name)));
        if (!w)
            throw std::runtime_error(std::string("missing control ") + name + " in " +
                                     orv::gui::TextFromToolkit(GetName()));
        return w;
    }
    // The hook goes first because it may change fields the builder reads. The rebuilds made by
    // Finish and by OK call Rebuild directly and so do not run the hook.
    void Changed() {
        if (!ready_) return;
        if (onChange) onChange();
        Rebuild();
    }

    plat::Profile& profile_;
    wxTextCtrl* code_ = nullptr;
    std::function<std::string()> build_;
    bool ready_ = false;
};

// The face names the desktop has, sorted (fontconfig lists a family once).
std::vector<wxString> FaceNames() {
    wxArrayString names = wxFontEnumerator::GetFacenames();
    names.Sort();
    std::vector<wxString> out;
    // Names beginning with @ are the variants for vertical writing that Windows lists beside the
    // normal face, and are left out.
    for (const wxString& n : names)
        if (!n.StartsWith("@")) out.push_back(n);
    return out;
}

}  // namespace

std::optional<std::string> RunElementDialog(wxWindow* parent, ElementDialog kind, const CodeContext& ctx,
                                            plat::Profile& profile) {
    // The element's value is used unchecked as an index into the resource table, so a new element
    // needs its entry at the same position there as well as a case in the switch below.
    ElementCodeDialog dlg(parent, kDialogResources[size_t(kind)], profile);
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
        // The stored forms are read before the Path calls because Path takes its starting
        // selection from them.
        image.sourceForm = int(profile.GetInt("html image", "path", 0));
        image.lowForm = int(profile.GetInt("html image", "low res path", 0));
        dlg.Path("IDC_IMAGE_SOURCE", &image.source, &image.sourceForm, kIdsFilterPictures);
        dlg.Path("IDC_IMAGE_LOW", &image.lowSource, &image.lowForm, kIdsFilterPictures);
        dlg.Text("IDC_IMAGE_ALT", &image.alt);
        dlg.Choice("IDC_IMAGE_ALIGN", &image.align);
        dlg.Number("IDC_IMAGE_BORDER", &image.border);
        dlg.Number("IDC_IMAGE_HSPACE", &image.hspace);
        dlg.Number("IDC_IMAGE_VSPACE", &image.vspace);
        wxSpinCtrl* width = dlg.Number("IDC_IMAGE_WIDTH", &image.width);
        dlg.Check("IDC_IMAGE_WIDTH_PERCENT", &image.widthPercent);
        wxSpinCtrl* height = dlg.Number("IDC_IMAGE_HEIGHT", &image.height);
        dlg.Check("IDC_IMAGE_HEIGHT_PERCENT", &image.heightPercent);
        dlg.onChange = [&image, &examined, width, height] {
            // Reads the picture only when the source has changed. Without this check, editing the
            // border or any other field would put the picture's own size back over a width or
            // height the user had entered.
            if (image.source == examined) return;
            // Recorded before the attempt, so a file whose size cannot be read is not tried again
            // on each later change. It also makes a nested call return at once, should setting the
            // spin controls below raise an event.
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
        dlg.Path("IDC_EMBED_SOURCE", &embed.source, &embed.form, kIdsFilterAll);
        wxTextCtrl* width = dlg.SpinText("IDC_EMBED_WIDTH", &embed.width);
        dlg.Check("IDC_EMBED_WIDTH_PERCENT", &embed.widthPercent);
        wxTextCtrl* height = dlg.SpinText("IDC_EMBED_HEIGHT", &embed.height);
        dlg.Check("IDC_EMBED_HEIGHT_PERCENT", &embed.heightPercent);
        dlg.onChange = [&embed, &examined, width, height] {
            // The same rule as for the image, but the sizes are kept as text: a 640 by 480 picture
            // gives "640" and "480". ChangeValue raises no event, so the fields are assigned
            // directly and the rebuild that follows this hook picks them up.
            if (embed.source == examined) return;
            examined = embed.source;
            if (auto size = ReadPictureSize(embed.source)) {
                embed.width = std::to_string(size->first);
                embed.height = std::to_string(size->second);
                width->ChangeValue(orv::gui::ToolkitText(embed.width));
                height->ChangeValue(orv::gui::ToolkitText(embed.height));
            }
        };
        dlg.Finish([&] { return BuildCode(embed, ctx); });
        break;
    }
    case ElementDialog::FileName:
        dlg.Path("IDC_FILE_NAME", &fileName.path, &fileName.form, kIdsFilterAll);
        dlg.Finish([&] { return BuildCode(fileName, ctx); });
        break;
    case ElementDialog::Link: {
        dlg.Path("IDC_LINK", &link.link, &link.form, kIdsFilterAll);
        std::vector<wxString> protocols;
        // Entries are added in index order, so the selected position is itself the protocol number
        // stored in the field.
        for (int i = 0; i < kLinkProtocolCount; ++i) protocols.push_back(LinkProtocolText(i));
        dlg.Choice("IDC_LINK_TYPE", &link.protocol, protocols);
        dlg.Text("IDC_LINK_TEXT", &link.shown);
        dlg.Text("IDC_LINK_SUBJECT", &link.subject);
        dlg.Finish([&] { return BuildCode(link, ctx); });
        break;
    }
    case ElementDialog::Table:
        dlg.Number("IDC_TABLE_ROWS", &table.rows);
        dlg.Number("IDC_TABLE_COLUMNS", &table.columns);
        dlg.SpinText("IDC_TABLE_WIDTH", &table.width);
        dlg.Check("IDC_TABLE_WIDTH_PERCENT", &table.widthPercent);
        dlg.Path("IDC_TABLE_IMAGE", &table.image, &table.imageForm, kIdsFilterPictures);
        dlg.Choice("IDC_TABLE_ALIGN", &table.tableAlign);
        dlg.Colour("IDC_TABLE_BACKGROUND", &table.tableBackground);
        dlg.SpinText("IDC_TABLE_BORDER", &table.border);
        dlg.Colour("IDC_TABLE_BORDER_COLOR", &table.tableBorder);
        dlg.SpinText("IDC_TABLE_SPACING", &table.spacing);
        dlg.SpinText("IDC_TABLE_PADDING", &table.padding);
        dlg.Choice("IDC_CELL_ALIGN", &table.cellAlign);
        dlg.Colour("IDC_CELL_BACKGROUND", &table.cellBackground);
        dlg.Check("IDC_CELL_WRAP", &table.wordWrap);
        dlg.Colour("IDC_CELL_BORDER_COLOR", &table.cellBorder);
        dlg.Finish([&] { return BuildCode(table, ctx); });
        break;
    case ElementDialog::Color:
        dlg.Choice("IDC_COLOR_TYPE", &color.type);
        dlg.Colour("IDC_COLOR", &color.color);
        // The previous markup is passed back to the builder, so each result can depend on the one
        // before; it starts empty. Finish and OK also rebuild, so the builder runs again even when
        // no field has changed.
        dlg.Finish([&] { return colorCode = BuildCode(color, colorCode); });
        break;
    case ElementDialog::Font: {
        wxCheckBox* useFace = dlg.Check("IDC_FONT_USE_FACE", &font.useFace);
        dlg.TextChoice("IDC_FONT_FACE", &font.face, FaceNames());
        wxCheckBox* useSize = dlg.Check("IDC_FONT_USE_SIZE", &font.useSize);
        dlg.TextChoice("IDC_FONT_SIZE", &font.size);
        wxCheckBox* useColor = dlg.Check("IDC_FONT_USE_COLOR", &font.useColor);
        // Picking a colour also switches its use on. Setting a check box from code raises no
        // event, so the field has to be set beside it.
        dlg.Colour("IDC_FONT_COLOR", &font.color, [&font, useColor] {
            font.useColor = true;
            useColor->SetValue(true);
        });
        dlg.Check("IDC_FONT_BOLD", &font.bold);
        dlg.Check("IDC_FONT_ITALIC", &font.italic);
        dlg.Check("IDC_FONT_UNDERLINE", &font.underline);
        dlg.Check("IDC_FONT_STRIKEOUT", &font.strikeout);
        // Choosing a face or a size ticks its box.
        std::string lastFace, lastSize;
        dlg.onChange = [&font, useFace, useSize, lastFace, lastSize]() mutable {
            // The remembered texts are the closure's own copies and last from one change to the
            // next. Once a face has been taken over, unticking its box finds no difference here,
            // so it stays unticked until another face is chosen. The size below works alike.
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
        dlg.Text("IDC_BOOKMARK", &bookmark.name);
        dlg.Finish([&] { return BuildCode(bookmark); });
        break;
    case ElementDialog::HorizontalRule:
        dlg.SpinText("IDC_RULE_WIDTH", &rule.width);
        dlg.Check("IDC_RULE_PERCENT", &rule.percent);
        dlg.Choice("IDC_RULE_ALIGN", &rule.align);
        dlg.Finish([&] { return BuildCode(rule); });
        break;
    case ElementDialog::List: {
        dlg.Radio("IDC_LIST_KIND", &list.kind);
        wxChoice* style = dlg.Choice("IDC_LIST_STYLE", &list.style);
        dlg.Number("IDC_LIST_COUNT", &list.count);
        dlg.SpinText("IDC_LIST_START", &list.start);
        // A change of kind refills the style list with that kind's entries.
        int shownKind = list.kind;
        dlg.onChange = [&list, style, shownKind]() mutable {
            // Other changes, such as picking a style or a count, end here, since refilling the
            // list would disturb the selection just made.
            if (list.kind == shownKind) return;
            shownKind = list.kind;
            list.style = RefilledListStyle(list.kind, list.style);
            // Block lists offer no style, so the control is disabled with its old entries left in
            // it. The kind has already been remembered, so going back to bullets or numbers counts
            // as a change and refills the list. Returning here skips only the refill; the markup
            // is still rebuilt.
            if (list.kind == kListBlock) {
                style->Enable(false);
                return;
            }
            style->Enable(true);
            // The position in these lists is the number kept as the style, so their order carries
            // meaning: with bullets, 2 is Square, and with numbers, 2 is i,ii,iii.
            const auto items = list.kind == kListBullet
                                   ? Items({"Circle", "Disk", "Square"})
                                   : Items({"1,2,3...", "I,II,III...", "i,ii,iii...", "A,B,C...", "a,b,c..."});
            style->Set(int(items.size()), items.data());
            style->SetSelection(list.style);
        };
        dlg.Finish([&] { return BuildCode(list); });
        break;
    }
    case ElementDialog::Marquee:
        dlg.TextChoice("IDC_MARQUEE_BEHAVIOR", &marquee.behavior);
        dlg.TextChoice("IDC_MARQUEE_ALIGN", &marquee.align);
        dlg.TextChoice("IDC_MARQUEE_DIRECTION", &marquee.direction);
        dlg.SpinText("IDC_MARQUEE_WIDTH", &marquee.width);
        dlg.SpinText("IDC_MARQUEE_HEIGHT", &marquee.height);
        dlg.SpinText("IDC_MARQUEE_HSPACE", &marquee.hspace);
        dlg.SpinText("IDC_MARQUEE_VSPACE", &marquee.vspace);
        dlg.SpinText("IDC_MARQUEE_LOOP", &marquee.loop);
        dlg.SpinText("IDC_MARQUEE_DELAY", &marquee.delay);
        dlg.SpinText("IDC_MARQUEE_SPEED", &marquee.speed);
        dlg.Colour("IDC_MARQUEE_COLOR", &marquee.color);
        dlg.Text("IDC_MARQUEE_TEXT", &marquee.text);
        dlg.Finish([&] { return BuildCode(marquee); });
        break;
    case ElementDialog::FormText:
        // With neither button ticked the field is a password field: the list shows so.
        if (formText.kind < 0) formText.kind = 1;
        // The negative kind has to be replaced before this call, because Radio would turn it into
        // 0 and write that to the field, selecting the first button instead of the second.
        dlg.Radio("IDC_FORM_TEXT_KIND", &formText.kind);
        dlg.Number("IDC_FORM_TEXT_LINES", &formText.lines);
        dlg.SpinText("IDC_FORM_TEXT_SIZE", &formText.size);
        dlg.SpinText("IDC_FORM_TEXT_MAXLENGTH", &formText.maxLength);
        dlg.Finish([&] { return BuildCode(formText); });
        break;
    case ElementDialog::HiddenInput:
        dlg.Number("IDC_HIDDEN_COUNT", &hidden.count);
        dlg.Finish([&] { return BuildCode(hidden); });
        break;
    case ElementDialog::FormButtons:
        dlg.Radio("IDC_BUTTONS_KIND", &buttons.kind);
        dlg.Text("IDC_BUTTONS_GROUP", &buttons.group);
        dlg.Number("IDC_BUTTONS_COUNT", &buttons.count);
        dlg.Finish([&] { return BuildCode(buttons); });
        break;
    case ElementDialog::FormListBox: {
        dlg.Radio("IDC_LISTBOX_KIND", &listBox.kind);
        dlg.Number("IDC_LISTBOX_OPTIONS", &listBox.options);
        wxTextCtrl* size = dlg.SpinText("IDC_LISTBOX_SIZE", &listBox.size);
        dlg.Text("IDC_LISTBOX_NAME", &listBox.name);
        // A drop list shows one line.
        dlg.onChange = [&listBox, size] {
            // Runs on every change, so with the drop list chosen another size typed by hand goes
            // straight back to 1. ChangeValue keeps this from raising a further text event.
            // Switching to the other kind leaves the size at 1, as the earlier one is not
            // remembered.
            if (listBox.kind == 1 && listBox.size != "1") {
                listBox.size = "1";
                size->ChangeValue("1");
            }
        };
        dlg.Finish([&] { return BuildCode(listBox); });
        break;
    }
    case ElementDialog::TextArea:
        dlg.SpinText("IDC_TEXTAREA_ROWS", &area.rows);
        dlg.SpinText("IDC_TEXTAREA_COLUMNS", &area.columns);
        dlg.Text("IDC_TEXTAREA_NAME", &area.name);
        dlg.Finish([&] { return BuildCode(area); });
        break;
    }
    // Any end other than OK gives no value, which lets the caller tell a cancelled dialog from one
    // whose markup is empty.
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return dlg.code;
}

}  // namespace orv::textavo
