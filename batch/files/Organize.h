// Organize: moves files to new relative names built from a pattern of tokens ("<Year>",
// "<Month>", "<Day>", "<File Name>", "<Person>", "<Event>", "<Place>", a running number "<NNN>")
// below a target folder, never replacing anything. "\" and "/" in a pattern both separate folders.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orv::batch {

// The patterns offered when the pattern box has no history.
extern const char* const kDefaultOrganizePatterns[7];

// Fills in "<Person>", "<Event>" and "<Place>". 0 on success, else the id of the message that
// asks for the missing text (101 person, 168 event, 170 place).
unsigned PrepareOrganizePattern(std::string_view pattern, std::string_view person, std::string_view event,
                                std::string_view place, std::string& out);

struct OrganizeOptions {
    std::string pattern;       // prepared (no person, event or place tokens left)
    std::string targetFolder;  // empty: each file stays in its own folder
    int subfolder = 0;         // 0: a folder named after the present date and time; 1: `folderName`
    std::string folderName;    // with subfolder 1; empty: the target folder itself
    bool lower = false;        // the new relative name in lower case
    bool presentTime = false;  // dates from the present time, not the file's
    bool underscores = false;  // spaces become "_"
    uint64_t start = 1;        // the first running number
};

// The folder files go to ("" for their own), decided once a run; `now` is local time.
std::string OrganizeTargetFolder(const OrganizeOptions& options, const std::tm& now);

// The relative name of one file; `number` is the running number, raised when the pattern holds a
// number token. `when` is the file's (or the present) local time.
std::string ExpandOrganizePattern(std::string_view pattern, std::string_view fileName, const std::tm& when,
                                  uint64_t& number, bool lower, bool underscores);

// `path` when nothing is there (and it is not in `taken`), else "name (2).ext", "name (3).ext", ...
std::string MakeUniqueOrganizeName(const std::string& path, const std::unordered_set<std::string>* taken = nullptr);

// One file for a run: where it is and its last modification (Unix seconds); nullopt when its record
// cannot be had (the file is gone).
struct OrganizeRecord {
    std::string path;
    int64_t mtime = 0;
};
std::optional<OrganizeRecord> OrganizeRecordOf(const std::string& path);

struct OrganizeStep {
    std::string source;
    std::string target;
    bool ok = true;  // the move succeeded (always in a rehearsal)
    int error = 0;
};

class OrganizeObserver {
public:
    virtual ~OrganizeObserver() = default;
    virtual void Step(size_t index, const OrganizeStep& step) = 0;
    virtual bool Cancelled() const { return false; }
    // The run was refused before any file moved: `name` (a relative name or the subfolder's name)
    // would lead out of the folder it is meant for, for the reason `why`.
    virtual void Refused(const std::string& name, const std::string& why) {
        (void)name;
        (void)why;
    }
};

enum class OrganizeEnd { kComplete, kCancelled, kNoRecord, kRefused };

// Runs over the items in order: each gets its target path; a real run creates the missing folders
// and moves the file there (a rename on one file system, else a checked copy that keeps the times
// and mode, then the source is removed), never over an existing entry. Cancel is checked between
// files. Every target stays inside its folder: a name that would lead out of it ("/x", "..",
// a link to elsewhere) refuses the whole run before any file moves.
OrganizeEnd OrganizeFiles(
    const std::vector<std::string>& items, const OrganizeOptions& options, bool rehearsal, OrganizeObserver& observer,
    const std::function<std::optional<OrganizeRecord>(const std::string&)>& record = OrganizeRecordOf);

}  // namespace orv::batch
