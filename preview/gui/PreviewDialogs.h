// The dialogs of the general preview: choosing a group icon of a program file (Extract Icon),
// choosing one image of an icon (Choose Image), and the replace confirmation of a save.
#pragma once

#include <filesystem>
#include <optional>

#include <wx/window.h>

#include "platform/pe/PeResources.h"
#include "preview/IconResource.h"

namespace orv::preview {

// A bitmap of a decoded picture (alpha kept).
wxBitmap BitmapOf(const RgbaImage& image);

// "Extract Icon": the group icons of the program file, each shown with the icon picked for 32
// pixels; nullopt on Cancel, and at once when the file has no group icons.
std::optional<plat::pe::ResId> ChooseIconGroup(wxWindow* owner, const plat::pe::PeResources& pe);

// "Choose Image": one image of the icon ("%dx%d, %d bit color" each); -1 on Cancel. An icon of
// one image answers 0 without asking.
int ChooseIconImage(wxWindow* owner, const IconResource& icon);

// "Enter Frame": the number of the frame to take, shown with `initial`; nullopt on Cancel.
std::optional<int> EnterFrameNumber(wxWindow* owner, int initial);

// "Define Area Size": the width and height in pixels a drawing is made into a picture at, shown
// with `initial`; each side 0 to 32767 (the dialog says so and stays open otherwise), the area
// within the picture limits. nullopt on Cancel.
std::optional<wxSize> DefineAreaSize(wxWindow* owner, wxSize initial);

// The replace confirmation: the existing file and the new one, with their sizes and dates.
enum class ReplaceAnswer { Yes = 1, YesToAll = 2, No = 3, Cancel = 0 };
ReplaceAnswer ConfirmFileReplace(wxWindow* owner, const std::filesystem::path& newFile,
                                 const std::filesystem::path& existing);

}  // namespace orv::preview
