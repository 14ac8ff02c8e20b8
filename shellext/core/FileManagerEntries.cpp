/*
 * Builds the menu entries for four kinds of file manager as plain text and writes them below the
 * user's data folder. FileManagerEntries only composes paths, texts and modes;
 * InstallFileManagerEntries resolves the data folder and does the writing. In the first three
 * formats the condition for a label is stated in the entry and evaluated by the file manager. The
 * Nautilus script decides in Python instead, repeating the rule of LabelIdFor, so a change to that
 * rule has to be made in both places.
 */
#include "shellext/core/FileManagerEntries.h"

#include <sys/stat.h>

#include <cstdlib>

#include "common/DesktopEntries.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/paths/XdgDirs.h"
#include "shellext/core/ShellExtRule.h"

namespace orv::shellext {

namespace fs = std::filesystem;

namespace {

constexpr const char kAlbumType[] = "application/x-orvella-album";

// The text id does double duty: it names the menu label and selects the condition in the three
// builders' switches. A label added without its own case there gets the preview condition.
struct Label {
    const char* name;  // file name part
    unsigned text;
};
constexpr Label kLabels[] = {{"preview", kPreviewText}, {"browse", kBrowseText}, {"open", kOpenText}};

// FileManager-Actions: MIME conditions; "all/allfiles" is every file but no folder.
std::string ActionEntry(const Label& label, const fs::path& ovext) {
    const std::string name = EscapeEntryValue(MenuLabel(label.text));
    std::string mime;
    switch (label.text) {
    case kBrowseText: mime = "inode/directory;"; break;
    case kOpenText: mime = std::string(kAlbumType) + ";"; break;
    // The "!" excludes albums, which "all/allfiles" would otherwise match, so an album is offered
    // the open action and not preview as well.
    default: mime = "all/allfiles;!" + std::string(kAlbumType) + ";";
    }
    // The name in Profiles must equal the one in the X-Action-Profile group header, or the action
    // has no profile to run. "SelectionCount=>0" is the key SelectionCount with the value ">0".
    return "[Desktop Entry]\nType=Action\nName=" + name + "\nTooltip=" + name +
           "\nIcon=system-file-manager\nProfiles=items;\n\n[X-Action-Profile items]\nName=" + name +
           "\nMimeTypes=" + mime + "\nSelectionCount=>0\nExec=" + ExecLine({ovext.string(), "--"}, "%F") + "\n";
}

// Nemo: conditions by extension ("dir" for folders, "nodirs" for every file).
std::string NemoAction(const Label& label, const fs::path& ovext) {
    std::string condition;
    switch (label.text) {
    case kBrowseText: condition = "Extensions=dir;"; break;
    case kOpenText: condition = "Mimetypes=" + std::string(kAlbumType) + ";"; break;
    default: condition = "Extensions=nodirs;";
    }
    // Two layers, in this order: the path is quoted for the command line, then the whole value is
    // escaped for the entry file, since a reader undoes the file's escapes first. %F stays outside
    // the quotes so that Nemo can expand it.
    return "[Nemo Action]\nActive=true\nName=" + EscapeEntryValue(MenuLabel(label.text)) +
           "\nComment=" + EscapeEntryValue(MenuLabel(label.text)) +
           "\nExec=" + EscapeEntryValue(ShellQuote(ovext.string()) + " -- %F") +
           "\nIcon-Name=system-file-manager\nSelection=notnone\n" + condition + "\n";
}

// KDE service menus: one per label, chosen by MIME type; executable, or Dolphin ignores it.
std::string ServiceMenu(const Label& label, const fs::path& ovext) {
    std::string mime;
    switch (label.text) {
    case kBrowseText: mime = "inode/directory;"; break;
    case kOpenText: mime = std::string(kAlbumType) + ";"; break;
    default: mime = "application/octet-stream;";  // every file type inherits it
    }
    // The id "orvella" in Actions must match the Desktop Action group that carries the name and
    // command.
    return "[Desktop Entry]\nType=Service\nMimeType=" + mime +
           "\nActions=orvella;\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n[Desktop Action orvella]\nName=" +
           EscapeEntryValue(MenuLabel(label.text)) +
           "\nIcon=system-file-manager\nExec=" + ExecLine({ovext.string(), "--"}, "%F") + "\n";
}

// The script gets the path and labels as bytes literals, so no quote or backslash in them can end
// a Python string early. It takes the file list as the last argument because Nautilus 3 passes a
// window before it and Nautilus 4 does not. Items without a local path get no menu item. The start
// uses an argument list, so no shell parses the chosen path.
std::string NautilusExtension(const fs::path& ovext) {
    std::string text =
        "# The Orvella item of the file manager's context menu: the label follows the first chosen item\n"
        "# (a folder or a missing path: browse; a file named *.alb: open; another file: preview), and\n"
        "# choosing it starts OVEXT with \"--\" and that item.\n"
        "import os\n"
        "import stat\n"
        "import subprocess\n"
        "\n"
        "import gi\n"
        "\n"
        "try:\n"
        "    gi.require_version('Nautilus', '4.0')\n"
        "except ValueError:\n"
        "    gi.require_version('Nautilus', '3.0')\n"
        "from gi.repository import GObject, Nautilus\n"
        "\n"
        "OVEXT = os.fsdecode(" +
        PythonBytesLiteral(ovext.string()) +
        ")\n"
        "PREVIEW = " +
        PythonBytesLiteral(MenuLabel(kPreviewText)) +
        ".decode('utf-8')\nBROWSE = " + PythonBytesLiteral(MenuLabel(kBrowseText)) +
        ".decode('utf-8')\nOPEN = " + PythonBytesLiteral(MenuLabel(kOpenText)) +
        ".decode('utf-8')\n"
        "\n"
        "\n"
        "def label_for(path):\n"
        "    try:\n"
        "        mode = os.stat(path).st_mode\n"
        "    except (OSError, ValueError):\n"
        "        return BROWSE\n"
        "    if stat.S_ISDIR(mode):\n"
        "        return BROWSE\n"
        "    name = os.path.basename(os.fsencode(path))\n"
        "    dot = name.rfind(b'.')\n"
        "    if dot >= 0 and name[dot + 1:].lower() == b'alb':\n"
        "        return OPEN\n"
        "    return PREVIEW\n"
        "\n"
        "\n"
        "class OrvellaMenuProvider(GObject.GObject, Nautilus.MenuProvider):\n"
        "    def get_file_items(self, *args):\n"
        "        files = args[-1]\n"
        "        if not files:\n"
        "            return []\n"
        "        location = files[0].get_location()\n"
        "        path = location.get_path() if location is not None else None\n"
        "        if not path:\n"
        "            return []\n"
        "        item = Nautilus.MenuItem(name='OrvellaMenuProvider::Orvella', label=label_for(path))\n"
        "        item.connect('activate', self._start, path)\n"
        "        return [item]\n"
        "\n"
        "    def _start(self, item, path):\n"
        "        subprocess.Popen([OVEXT, '--', path], start_new_session=True, close_fds=True)\n";
    return text;
}

fs::path DataHome() {
    const char* v = std::getenv("XDG_DATA_HOME");
    // A relative value is treated like an unset one; otherwise the entries would land below
    // whatever the current folder happens to be.
    if (v != nullptr && v[0] == '/') return fs::path(v);
    return plat::HomeFolder() / ".local" / "share";
}

}  // namespace

std::string PythonBytesLiteral(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "b'";
    // Unsigned, because a byte from 0x80 up would be negative as a signed char and c >> 4 would
    // index before kHex.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\'' && c != '\\') {
            out += char(c);
        } else {
            // Python reads exactly two digits after \x, so a digit that follows in the text is not
            // absorbed: it's becomes b'it\x27s'.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "'";
}

std::string ShellQuote(const std::string& word) {
    std::string out = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
    // reopens them: a'b becomes 'a'\''b'. An empty word still yields '', which keeps it an
    // argument.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<EntryFile> FileManagerEntries(const fs::path& ovext, const fs::path& dataHome) {
    std::vector<EntryFile> files;
    for (const Label& label : kLabels) {
        const std::string base = std::string("orvella-") + label.name;
        files.push_back({dataHome / "file-manager" / "actions" / (base + ".desktop"), ActionEntry(label, ovext), 0644});
        files.push_back({dataHome / "nemo" / "actions" / (base + ".nemo_action"), NemoAction(label, ovext), 0644});
        files.push_back({dataHome / "kio" / "servicemenus" / (base + ".desktop"), ServiceMenu(label, ovext), 0755});
    }
    files.push_back({dataHome / "nautilus-python" / "extensions" / "orvella_menu.py", NautilusExtension(ovext), 0644});
    return files;
}

bool InstallFileManagerEntries(const fs::path& programFolder, std::string* error) {
    bool ok = true;
    // A failed entry does not stop the loop, so the others still get written; error then holds the
    // last failure.
    for (const EntryFile& f : FileManagerEntries(programFolder / "OVEXT", DataHome())) {
        std::error_code ec;
        // exists follows links and is false for a dangling one, so is_symlink is asked too and
        // such a link is left in place.
        if (fs::exists(f.path, ec) || fs::is_symlink(f.path, ec)) continue;
        fs::create_directories(f.path.parent_path(), ec);
        plat::AtomicOutputFile out;
        if (!out.Open(f.path) || !out.Write(f.text) || !out.Commit()) {
            if (error) *error = f.path.string() + ": " + out.Error();
            out.Abort();
            ok = false;
            continue;
        }
        ::chmod(f.path.c_str(), f.mode);
    }
    return ok;
}

}  // namespace orv::shellext
