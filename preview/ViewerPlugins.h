// Viewer plug-ins: shared objects with C entry points that show file types the program does not
// know. Their table is "plugins.ini" in two trusted folders, the program folder's plugins/ then
// the user's ($XDG_CONFIG_HOME/Kestrane/Orvella/plugins/), one row "code=file" a line, read in
// that order; a library is loaded only from the folder whose table names it.
//
// Entry points (C linkage):
//   void* ViewMgrCreate(void* parentGtkWidget, int x, int y, int width, int height, int one, unsigned long style)
//   int ViewFile(void* viewer, const char* path)
//   void ViewMgrDestroy(void* viewer)
//   unsigned char* GetWMF(const char* path, size_t* size)   // Windows metafile bytes
//   void FreeWMF(unsigned char* bytes)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::preview {

struct PluginRow {
    uint16_t code = 0;
    std::string file;              // a plain file name inside `folder`
    std::filesystem::path folder;  // the trusted folder whose table holds the row
};

// The two folders in their order (the program folder's first).
std::vector<std::filesystem::path> PluginFolders();

// The rows of one folder's "plugins.ini" in file order: "code=file", blanks, and lines starting
// with '#' or ';' skipped; rows whose code is not a number of 1-65535 left out.
std::vector<PluginRow> ReadPluginTable(const std::filesystem::path& folder);

// The first row for the code over the folders in order; nullopt when none serves it.
std::optional<PluginRow> FindPluginRow(uint16_t code, const std::vector<std::filesystem::path>& folders);

// The library of a row opened for loading: a plain name (no '/', not "." or ".."), a regular
// file owned by the user or root and writable by no one else, in a folder owned by the user or
// root and writable by no one else, opened without following links. The descriptor, or -1 with
// the reason in `why`.
int OpenTrustedPlugin(const PluginRow& row, std::string* why = nullptr);

// Loads an opened library through its descriptor (the descriptor is closed); null on failure.
void* LoadPluginLibrary(int fd);

// Runs the row's GetWMF on the file in a child process with a time limit and a byte cap; the
// bytes are untrusted. Nullopt when the library cannot be opened or loaded, has no GetWMF,
// answers nothing, crashes, runs past the limit or answers more than the cap.
struct GetWmfLimits {
    int milliseconds = 10000;
    size_t maxBytes = size_t(64) << 20;
};
std::optional<std::vector<uint8_t>> RunGetWmf(const PluginRow& row, const std::filesystem::path& file,
                                              const GetWmfLimits& limits = {});

}  // namespace orv::preview
