// The Fix dialog of a batch Fix run: the levels of one picture (histogram of the chosen channel,
// input and output bars with their markers, the number fields, Auto, Reset, levels scripts) with
// a preview that follows every change. Save, Save All, Skip or Cancel end the picture and tell the
// run. The dialog is modeless: opening it returns at once.
#pragma once

class wxWindow;

namespace photo {

class CFixDlg;
class ImageDocumentModel;

// The batch run's side of the dialog, one per run. A dialog opened for an owner keeps no other
// owner; the owner must outlive it or close it first (CloseFixDialog, also done by its destructor).
class IFixOwner {
public:
    IFixOwner() = default;
    IFixOwner(const IFixOwner&) = delete;
    IFixOwner& operator=(const IFixOwner&) = delete;
    virtual ~IFixOwner();
    // "Save All": the run saves this and every later picture without asking. Called before the
    // picture is saved.
    virtual void MarkSaveAll() = 0;
    // The picture is finished: 99 Save (its levels applied, one undo entry "Level"), 98 Cancel
    // (the run stops), 3 Skip; the picture is unchanged for 98 and 3. The dialog is gone by
    // then, so the run may open the next picture's dialog from here.
    virtual void FixEnded(int code) = 0;

    // Ends the dialog open for this owner, if any, without a decision: the picture's pixels come
    // back and FixEnded is not called. Call it before the picture goes.
    void CloseFixDialog();
    bool FixDialogOpen() const { return dialog_ != nullptr; }
    CFixDlg* FixDialog() const { return dialog_; }

private:
    friend class CFixDlg;
    CFixDlg* dialog_ = nullptr;
};

// Opens the Fix dialog for the document's picture. The picture is changed only on Save; a dialog
// the owner still has open is closed first (without a decision).
void OpenFixDialog(wxWindow* parent, ImageDocumentModel& picture, IFixOwner& owner);

}  // namespace photo
