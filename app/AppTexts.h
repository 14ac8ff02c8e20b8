// String-table ids of the texts the Orvix shell shows (resources/Orvix/app.tsv).
#pragma once

#include <wx/string.h>

#include "common/ResourceText.h"
#include "common/gui/ToolkitText.h"

namespace orv::app::ids {

// Each value is the key passed to LoadResourceText, so it must agree with the string table;
// changing a number here alone points the shell at a different entry.
inline constexpr unsigned kTitle = 10781;
inline constexpr unsigned kTrayTip = 900;
inline constexpr unsigned kStatusPane2 = 10122;
inline constexpr unsigned kEditMenu = 65456;
inline constexpr unsigned kTreeCaption = 65497;
inline constexpr unsigned kList1Caption = 65496;
inline constexpr unsigned kList2Caption = 65501;
inline constexpr unsigned kTrayRestore = 41026;
inline constexpr unsigned kTrayMaximize = 41046;
inline constexpr unsigned kTrayAbout = 57664;
inline constexpr unsigned kTrayExit = 41027;
// SplashBitmap draws this in 30-point bold from x 140 of a 420-pixel picture, so a name wider than
// 280 pixels is cut off.
inline constexpr unsigned kProduct = 57344;

// The shell's own texts.
inline constexpr unsigned kMenuFile = 39900;
inline constexpr unsigned kMenuView = 39901;
inline constexpr unsigned kMenuWindow = 39902;
inline constexpr unsigned kMenuHelp = 39903;
inline constexpr unsigned kMenuExit = 39904;
inline constexpr unsigned kMenuSaveLayout = 39905;
inline constexpr unsigned kMenuLoadLayout = 39906;
inline constexpr unsigned kMenuNavBar = 39907;
inline constexpr unsigned kMenuContextBar = 39908;
// The run goes from 39908 to 39910; no constant here has 39909.
inline constexpr unsigned kMenuList2 = 39910;
inline constexpr unsigned kReady = 39911;
inline constexpr unsigned kTreeStub = 39912;
inline constexpr unsigned kListStub = 39913;
inline constexpr unsigned kSelectedFolder = 39914;
// Drawn on the splash from x 142 without wrapping, which leaves 278 pixels for a line.
inline constexpr unsigned kSplashText = 39915;
inline constexpr unsigned kMenuOpen = 39916;
inline constexpr unsigned kOpenTitle = 39917;
inline constexpr unsigned kPathTooLong = 39918;
inline constexpr unsigned kNoAnswer = 39919;
inline constexpr unsigned kMenuTree = 39920;
// This id and the next two lie outside the 399xx run, which goes on at 39921 with kMenuList1.
inline constexpr unsigned kMenuFolders = 42910;
inline constexpr unsigned kMenuSearch = 47934;
inline constexpr unsigned kMenuServer = 47935;
inline constexpr unsigned kMenuList1 = 39921;
inline constexpr unsigned kAboutText = 39922;
inline constexpr unsigned kMenuResetLayout = 39923;
// The stand-in viewers.
inline constexpr unsigned kCannotShowYet = 39924;
inline constexpr unsigned kArchiveCannotShowYet = 39925;
inline constexpr unsigned kOpenWithDefault = 39926;
inline constexpr unsigned kOpenWithFailed = 39927;
inline constexpr unsigned kClosedForWindowLimit = 39928;
inline constexpr unsigned kMenuUndo = 39929;
// Undo has 39929, but 39930 to 39934 are taken by the split commands below, hence the jump.
inline constexpr unsigned kMenuRedo = 39935;
// The split commands of the HTML and resource windows.
inline constexpr unsigned kMenuSplitView = 39930;
inline constexpr unsigned kMenuToggleOrientation = 39931;
inline constexpr unsigned kMenuFirstViewOnly = 39932;
inline constexpr unsigned kMenuSecondViewOnly = 39933;
inline constexpr unsigned kMenuShowBothViews = 39934;
// The last folder shown is gone: where the start shows instead.
inline constexpr unsigned kLastFolderGone = 39862;
// A file is being opened (its name).
inline constexpr unsigned kOpeningFile = 39871;
inline constexpr unsigned kSplitVertically = 32775;
inline constexpr unsigned kSplitHorizontally = 32776;

}  // namespace orv::app::ids

namespace orv::app {
// Loads and converts the text on each call and keeps no copy. Callers may pass bare numbers too:
// CCustomToolBar uses 39986, 39987, 39988 and 40006, so look beyond the names above before giving
// out a new id.
inline wxString Text(unsigned id) { return orv::gui::ToolkitText(LoadResourceText(id)); }
}  // namespace orv::app
