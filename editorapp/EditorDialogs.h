// The editor program's dialogs: New (text or HTML), the Preference sheet with the editor options
// and the Font page, help and About.
#pragma once

#include <optional>

#include <wx/panel.h>

#include "editorapp/core/EditorDocuments.h"
#include "texteditor/SourceTypes.h"

class wxComboBox;
class wxChoice;
class wxStaticText;
class wxWindow;
class wxOwnerDrawnComboBox;

namespace orv {
class CCrystalTextView;
}

namespace orv::textavo {

struct EditorContext;

// The New dialog: the kind of the new document; nothing on Cancel.
std::optional<NewDocumentChoice> AskNewDocument(wxWindow* parent);

// The "Font" page: a fixed-pitch face, a size and a script, shown on a sample. OK copies the
// sample's font into the target record (and onto the view, when one is given); Cancel leaves it.
class CFontPage : public wxPanel {
public:
    CFontPage(wxWindow* parent, EditorLogFont& target, CCrystalTextView* view = nullptr);

    // Takes the fields into the sample font (the face, size and script lists call it).
    void ApplySampleFont();
    // OK of the sheet.
    void OnOK();
    const EditorLogFont& SampleFont() const { return sample_; }

    // For the tests: the lists.
    wxOwnerDrawnComboBox* FaceList() { return faces_; }
    wxComboBox* SizeList() { return sizes_; }
    wxChoice* ScriptList() { return scripts_; }

private:
    void ShowSample();

    EditorLogFont& target_;
    EditorLogFont sample_;
    CCrystalTextView* view_;
    int pixelsPerInch_ = 96;
    wxOwnerDrawnComboBox* faces_ = nullptr;
    wxComboBox* sizes_ = nullptr;
    wxChoice* scripts_ = nullptr;
    wxStaticText* sampleText_ = nullptr;
    bool modified_ = false;
};

// File > Preferences: the editor options and the Font page; true when OK was chosen.
bool RunPreferenceSheet(wxWindow* parent, EditorContext& ctx);

void ShowHelp(wxWindow* parent);
void ShowAbout(wxWindow* parent);

}  // namespace orv::textavo
