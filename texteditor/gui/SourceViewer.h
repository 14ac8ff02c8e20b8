// The source and HTML viewer kinds of the main program: the editor document (a text buffer, the
// document rules of EditDocument.h and the file change monitor behind the viewer-document
// contract) and its view (edit panes in a dynamic splitter), registered for ViewerKind::Source
// and ViewerKind::Html.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/core/DocumentServices.h"
#include "app/core/Viewers.h"
#include "texteditor/EditDocument.h"

class wxMenu;
class wxWindow;
namespace plat {
class Profile;
}

namespace orv {

class SourceTypeTable;
class SearchHistoryMap;
struct EditorLogFont;

struct SourceViewerOptions {
    SourceTypeTable* sourceTypes = nullptr;  // the program's table (outlives every document)
    plat::Profile* profile = nullptr;        // the remembered caret positions
    SearchHistoryMap* history = nullptr;     // the program's find and replacement texts
    // Read when a document is made; its notifyChange and autoReload again when its file changes.
    std::function<EditDocumentOptions()> documentOptions;
    // The font of the program's source and hex views, read when a view is made; unset, a view
    // keeps its own.
    std::function<EditorLogFont()> editorFont;
    // The rendered page beside the source of an HTML document: reload it, find a text in it.
    std::function<void(wxWindow* page)> reloadPage;
    std::function<bool(wxWindow* page, const std::string& text)> findInPage;
    std::function<void(const std::string& path)> addToFileHistory;
    // The document was saved under a new name (its path and its windows' titles show it already).
    std::function<void(app::ViewerDocument& doc)> renamed;
    // Fills the "Switch Source to" submenu with the file-type menu (ids 45904 + 80 * group + item).
    std::function<void(wxMenu* menu)> buildFileTypeMenu;
    // Opens a file in the program's own viewer for its type (Toggle Source/Header).
    std::function<void(const std::string& path)> openFile;
    // Send via E-mail, Publish and Update ZIP (each disabled while its service is missing).
    app::DocumentServices services;
    // New Hex Window: the document's file (and the name its title shows) in a new hex viewer;
    // without it the context menu has no such item.
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& display)> openInHex;
    // The view's texts in its frame's status panes: pane kReadOnlyStatusPane shows "Read" while the
    // text is write-protected (typing then changes nothing), and is empty otherwise.
    std::function<void(wxWindow* view, int pane, const std::string& text)> setStatusText;
    // "Open in Textavo" (Alt+E in the view) hands the file to the separate editor program; the
    // editor program itself has it off, and Alt+E there opens the frame's Edit menu.
    bool openInTextavo = true;
};

// The status pane of a text window that shows whether its text is write-protected.
inline constexpr int kReadOnlyStatusPane = 3;

// Fills the document, view and Edit menu factories of ViewerKind::Source and ViewerKind::Html.
void RegisterSourceViewer(app::ViewerRegistry& registry, SourceViewerOptions options);

// Command ids of the editor document and its view.
enum SourceDocCommand : int {
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PAGE_SETUP = 57605,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_FIND = 57636,
    ID_EDIT_REPEAT = 57640,
    ID_EDIT_FIND_PREVIOUS = 37126,
    ID_EDIT_REPLACE = 57641,
    ID_DOC_SEND_MAIL = 43821,
    ID_DOC_READ_ONLY = 42866,
    ID_DOC_PUBLISH = 43785,
    ID_DOC_RELOAD = 43064,
    ID_DOC_FIND_IN_WEB_VIEW = 43835,
    ID_DOC_UPDATE_ZIP = 43946,
    ID_VIEW_OPEN_DEFAULT = 40969,
    ID_VIEW_OPEN_IN_TEXTAVO = 43661,
    ID_SPELL_CHECK = 42871,
    ID_EDITOR_OPTIONS = 43633,
    ID_SWITCH_SOURCE_EMPTY = 43629,
    ID_VIEW_NEW_HEX_WINDOW = 43383,
};

// The edit pane's context menu (a new menu for the caller): `html` adds Find in Web View,
// `buildFileTypeMenu` fills its "Switch Source to" submenu and `newHexWindow` puts New Hex Window
// first.
wxMenu* MakeSourceContextMenu(bool html, const std::function<void(wxMenu*)>& buildFileTypeMenu,
                              bool newHexWindow = false);

// The commands the editor's document and pane carry out themselves (the edit view's own
// commands come on top of these).
std::span<const int> SourceDocumentCommands();

}  // namespace orv
