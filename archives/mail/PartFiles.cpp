/*
 * Turns the parts that a walk over a mail file finds into listing names or output files, and makes
 * the folders where pieces of split messages wait. OpenPartOutput cleans the name first, then
 * gives no output unless the walk extracts and wants the part at state.partIndex. The PartOutput
 * it returns must go back to ClosePartOutput, which records success or failure under the same part
 * index. Both report through the shared DecoderState, while GetPartialFolder and
 * RemovePartialFolder stand outside that path.
 */
#include "archives/mail/PartFiles.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archives/mail/MimeReader.h"
#include "common/SafeJoin.h"
#include "platform/paths/XdgDirs.h"

namespace fs = std::filesystem;

namespace orv::archives::mail {

namespace {

// The name a part is written or listed under (drive prefix dropped, "/" as "\", a name that
// begins with "\" keeps its last component, ".." folder steps shown as "XX" when folders are
// kept, else only the file-name part; "part<k>" for an empty name).
std::string CleanPartName(DecoderState& state, std::string name) {
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    for (char& c : name)
        if (c == '/') c = '\\';
    // A rooted name loses its folders whatever keepFolderNames says: "C:/a/b.txt" is "\a\b.txt" by
    // now and leaves as "b.txt".
    if (!name.empty() && name[0] == '\\') name = name.substr(name.find_last_of('\\') + 1);
    if (state.keepFolderNames) {
        size_t lastSlash = name.find_last_of('\\');
        if (lastSlash != std::string::npos) {
            for (size_t at = 0; at < lastSlash;) {
                size_t end = name.find('\\', at);
                if (end == std::string::npos || end > lastSlash) break;
                // "XX" is as long as "..", so end and lastSlash stay right after the replacement;
                // "a/../b.txt" comes out as "a\XX\b.txt".
                if (end - at == 2 && name.compare(at, 2, "..") == 0) name.replace(at, 2, "XX");
                at = end + 1;
            }
        }
    } else {
        size_t cut = name.find_last_of('\\');
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    if (name.empty()) name = "part" + std::to_string(++state.unnamedCounter);
    return name;
}

fs::path DescriptionPathFor(const fs::path& output) {
    std::string s = output.string();
    size_t dot = s.find_last_of('.');
    size_t slash = s.find_last_of('/');
    // Only a dot after the last slash starts an extension: "out/pic.jpg" gives "out/pic.dsc", but
    // "out/v1.2/pic" keeps its folder and gives "out/v1.2/pic.dsc".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
    return s + ".dsc";
}

}  // namespace

fs::path DefaultPartsRoot() { return plat::ProgramStateFolder() / "parts"; }

// ownBudget_ is declared before file_ and so is built first; swapping the two members would hand
// file_ a budget not yet constructed.
PartOutput::PartOutput(DecoderState& state, fs::path path, std::string entryName)
    : path_(std::move(path)), entryName_(std::move(entryName)), file_(state.budget ? *state.budget : ownBudget_) {}

std::unique_ptr<PartOutput> OpenPartOutput(DecoderState& state, const std::string* nameIn, std::string_view, int) {
    // The name is made before the mode and the wanted index are looked at, so an unnamed part
    // raises the counter even when it is skipped. The same run of calls thus gives the same
    // "part<k>" names in a listing and in an extraction.
    std::string name = CleanPartName(state, nameIn ? *nameIn : std::string());
    if (state.mode == DecoderMode::List) {
        if (state.listing && state.partIndex >= 0 && size_t(state.partIndex) < state.listing->size())
            (*state.listing)[size_t(state.partIndex)].name = name;
        return nullptr;
    }
    if (state.mode == DecoderMode::Count) return nullptr;
    if (!state.IsWanted(state.partIndex)) return nullptr;
    state.extractedEntryName = name;
    std::string why;
    auto target = SafeJoin(state.outputFolder, name, &why);
    std::unique_ptr<PartOutput> out;
    if (!target) {
        state.lastError = name + ": unsafe entry name: " + why;
        state.failedParts[state.partIndex] = state.lastError;
    } else {
        std::error_code ec;
        fs::create_directories(target->parent_path(), ec);
        out = std::make_unique<PartOutput>(state, *target, name);
        if (!out->Open(&why)) {
            state.lastError = name + ": cannot create the output: " + why;
            state.failedParts[state.partIndex] = state.lastError;
            ReportFileError(state, *target, errno);
            out.reset();
        } else {
            out->index = state.partIndex;
            state.extractedPath = *target;
        }
    }
    // A pending description goes beside the output, even when the output could not be made.
    std::error_code ec;
    // With an unsafe name there is no target, and the description stays pending.
    if (target && !state.pendingDescription.empty() && fs::exists(state.pendingDescription, ec))
        fs::rename(state.pendingDescription, DescriptionPathFor(*target), ec);
    return out;
}

// A null output answers false and leaves the state as it was. Otherwise the part lands in either
// writtenParts or failedParts, and a failure also clears extractedPath so that it names no file
// that is not there.
bool ClosePartOutput(DecoderState& state, std::unique_ptr<PartOutput> output) {
    if (!output) return false;
    std::string why;
    if (output->Close(&why)) {
        state.writtenParts[output->index] = output->Path();
        return true;
    }
    state.lastError = why;
    state.failedParts[output->index] = why.empty() ? output->Path().string() + ": not written whole" : why;
    state.extractedPath.clear();
    return false;
}

void ReportFileError(DecoderState& state, const fs::path& file, int err) {
    std::string text = file.string() + ": " + std::strerror(err);
    // The first reason is kept: OpenPartOutput sets its own text before it calls here, so the
    // system's reason then goes to stderr only.
    if (state.lastError.empty()) state.lastError = text;
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::optional<fs::path> GetPartialFolder(DecoderState& state, std::string_view messageId) {
    fs::path root = state.partsRoot.empty() ? DefaultPartsRoot() : state.partsRoot;
    // Hashing gives a fixed name of 64 hex digits, so slashes or dots in the message id never
    // reach the path.
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(messageId.data()),
                                             messageId.size());
    fs::path folder = root / hex;
    g_free(hex);
    if (!plat::EnsurePrivateFolder(folder)) {
        // An errno of 0 would print as a success text, so EACCES stands in for it.
        ReportFileError(state, folder, errno ? errno : EACCES);
        return std::nullopt;
    }
    // A folder someone else made, or a link in its place, is not ours to fill.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ReportFileError(state, folder, EPERM);
        return std::nullopt;
    }
    return folder;
}

// Removes the folder only when it is empty; with pieces still inside the call fails, the error is
// dropped and the folder stays.
void RemovePartialFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove(folder, ec);
}

// The whole text must match: "CON" does, "con.txt" and "com10" do not.
bool IsDeviceName(std::string_view text) {
    static const char* const kNames[] = {"aux",  "con",  "nul",  "prn",  "com1", "com2",
                                         "com3", "com4", "lpt1", "lpt2", "lpt3"};
    for (const char* n : kNames)
        if (text.size() == std::strlen(n) && CompareNoCase(text, n) == 0) return true;
    return false;
}

int DecodeBinHexHook(MimeReader*, int, int) { return 1; }

}  // namespace orv::archives::mail
