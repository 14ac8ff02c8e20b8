// The preference sheet (Tools > Preference): a tree of pages built from "Parent::Child" captions,
// no Apply button. A page's controls are made the first time it is shown (the first page's when
// the sheet is shown); a page never shown reads and stores nothing. Leaving a page, or OK, checks
// it first: a failure names the field and keeps the page (and the sheet) open. OK then stores
// every shown page inside one settings batch, so all changed keys reach the file in one atomic
// save.
#pragma once

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

#include "common/gui/PathChooser.h"
#include "ui/core/PreferenceModels.h"

class wxBookCtrlEvent;
class wxWindow;

namespace orv {
struct OpeningFilterDialogContext;
}

namespace orv::prefs {

// One page: an XRC panel ("Pref...") placed on the page when first shown.
class CPrefPage : public wxPanel {
public:
    CPrefPage(wxWindow* parent, PrefEnv& env, const char* xrcName, int helpId, const wxString& caption);

    const wxString& Caption() const { return caption_; }
    int HelpId() const { return helpId_; }
    bool Loaded() const { return content_ != nullptr; }
    // Makes the controls and shows the stored values (once).
    void EnsureLoaded();
    // Reads the controls into the page's values and checks them.
    virtual FieldError ReadAndCheck();
    // Stores the checked values (inside the sheet's batch).
    virtual void Store() = 0;
    // The control of an XRC name on this page (null when none or not loaded).
    wxWindow* Field(const std::string& name) const;

protected:
    virtual void OnLoad() = 0;
    virtual FieldError CheckValues() { return {}; }
    // Bindings between controls and values, moved by ToControls and FromControls.
    void BindCheck(const char* name, int& value);
    void BindText(const char* name, std::string& value);
    // A text box that holds a path (its bytes in `value`).
    void BindPath(const char* name, std::string& value);
    // The path box of a BindPath name (null when none or not loaded).
    gui::PathBox* PathBoxOf(const char* name);
    void BindIndex(const char* name, int& value);  // wxChoice, wxRadioBox
    void ToControls();
    void FromControls();
    template <class T>
    T* Ctrl(const char* name) const {
        return dynamic_cast<T*>(Field(name));
    }
    // Enables the named controls with a box's state, now and whenever the box changes.
    void Follow(const char* box, std::vector<const char*> names);

    PrefEnv& env_;

private:
    struct Binding {
        const char* name;
        int kind;  // 0 check, 1 text, 2 index, 3 path
        int* number;
        std::string* text;
        gui::PathBox path;
    };
    const char* xrcName_;
    int helpId_;
    wxString caption_;
    wxWindow* content_ = nullptr;
    std::vector<Binding> bindings_;
};

class CPreferenceSheet : public wxPropertySheetDialog {
public:
    // `showHelp` opens the help of a page's dialog id; `showMessage` tells the user why a page
    // cannot be left (a message box unless set).
    CPreferenceSheet(wxWindow* parent, const wxString& title, PrefEnv& env);

    std::function<void(int helpId)> showHelp;
    std::function<void(const wxString& text)> showMessage;

    // The eleven pages in their order. The editor's page is built elsewhere: `makeEditorPage`
    // makes it on the parent given, the first time it is shown; `editorOk` (false keeps the sheet
    // open) and `editorStore` are what OK does for it, once it was made.
    void AddStandardPages(OpeningFilterDialogContext* filters,
                          std::function<wxWindow*(wxWindow* parent)> makeEditorPage, std::function<bool()> editorOk,
                          std::function<void()> editorStore);
    void AddPrefPage(CPrefPage* page);
    wxBookCtrlBase* BookCtrl() { return GetBookCtrl(); }
    CPrefPage* PageAt(size_t index) const;
    // The page of a tree caption ("FTP::Connection"); null when none.
    CPrefPage* FindPage(const wxString& caption) const;
    // What OK does: true when every shown page passed and was stored.
    bool CheckAndStore();
    // Showing the sheet makes the controls of the page in view.
    bool Show(bool show = true) override;

private:
    struct Entry {
        wxWindow* window;
        CPrefPage* page;
        int helpId;
        std::function<bool()> ok;
        std::function<void()> store;
        wxString caption;
        std::function<wxWindow*(wxWindow* parent)> make;  // a page made elsewhere, on first show
        bool made = false;
    };
    // Whether a page has its controls (was shown).
    static bool Shown(const Entry& e) { return e.page ? e.page->Loaded() : !e.make || e.made; }
    void LoadPage(int index);
    void AddEntry(Entry entry);
    bool Fails(size_t index, bool select);
    void OnChanging(wxBookCtrlEvent& event);
    void OnChanged(wxBookCtrlEvent& event);

    PrefEnv& env_;
    std::vector<Entry> entries_;
};

}  // namespace orv::prefs
