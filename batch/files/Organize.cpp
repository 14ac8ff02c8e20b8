#include "batch/files/Organize.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "batch/files/NameText.h"
#include "common/SafeJoin.h"
#include "platform/shell/FileOperations.h"

namespace orv::batch {

const char* const kDefaultOrganizePatterns[7] = {
    "<File Name>",
    "<Year>-<Month>-<Day>-<File Name>",
    "<Year>\\<Month>\\<Day>\\<File Name>",
    "<Person>-<Event>-<File Name>",
    "<Person>\\<Event>\\<File Name>",
    "<Person>\\<Event>\\<Place>\\<File Name>",
    "<File Name>-<NNNN>",
};

namespace {

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// "\" separates folders as "/" does.
std::string Slashes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// The run's "New name" subfolder below the target: "\" separates folders as in the patterns,
// any other character (a colon too) is part of a name.
std::optional<std::filesystem::path> SubfolderInside(const std::string& target, const std::string& folderName,
                                                     std::string* why) {
    return SafeJoin(target, Slashes(folderName), why, SafeJoinOptions{false});
}

bool ExistsAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

unsigned PrepareOrganizePattern(std::string_view pattern, std::string_view person, std::string_view event,
                                std::string_view place, std::string& out) {
    out = Slashes(pattern);
    const struct {
        const char* token;
        std::string_view text;
        unsigned message;
    } fields[] = {{"<Person>", person, 101}, {"<Event>", event, 168}, {"<Place>", place, 170}};
    for (const auto& f : fields) {
        if (out.find(f.token) == std::string::npos) continue;
        if (f.text.empty()) return f.message;
        ReplaceAll(out, f.token, Slashes(f.text));
    }
    return 0;
}

std::string OrganizeTargetFolder(const OrganizeOptions& o, const std::tm& now) {
    if (o.targetFolder.empty()) return {};
    std::filesystem::path folder(o.targetFolder);
    if (o.subfolder == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
        folder /= name;
    } else if (!o.folderName.empty()) {
        // A name that would lead out of the target refuses the run (OrganizeFiles).
        if (auto inside = SubfolderInside(o.targetFolder, o.folderName, nullptr)) folder = *inside;
    }
    return folder.string();
}

std::string ExpandOrganizePattern(std::string_view pattern, std::string_view fileName, const std::tm& when,
                                  uint64_t& number, bool lower, bool underscores) {
    if (pattern.empty()) return std::string(fileName);
    std::string out = Slashes(pattern);
    const size_t open = out.find("<N");
    if (open != std::string::npos) {
        const size_t close = out.find('>', open);
        if (close != std::string::npos) {
            const std::string token = out.substr(open, close - open + 1);
            // A running number has at most 20 digits (all a 64-bit number holds).
            const int width = static_cast<int>(std::min<size_t>(close - open - 1, 20));
            char digits[32];
            std::snprintf(digits, sizeof digits, "%0*llu", width, static_cast<unsigned long long>(number));
            ReplaceAll(out, token, digits);
            ++number;
        }
    }
    // The values are put in last so that a file name holding "<Year>" stays as it is.
    const std::string tokens[4] = {"<File Name>", "<Year>", "<Month>", "<Day>"};
    const std::string values[4] = {std::string(fileName), std::to_string(when.tm_year + 1900),
                                   std::to_string(when.tm_mon + 1), std::to_string(when.tm_mday)};
    std::string result;
    for (size_t i = 0; i < out.size();) {
        bool matched = false;
        for (int k = 0; k < 4; ++k) {
            if (out.compare(i, tokens[k].size(), tokens[k]) == 0) {
                result += values[k];
                i += tokens[k].size();
                matched = true;
                break;
            }
        }
        if (!matched) result += out[i++];
    }
    if (lower) result = ToLowerText(result);
    if (underscores)
        for (char& c : result)
            if (c == ' ') c = '_';
    return result;
}

std::string MakeUniqueOrganizeName(const std::string& path, const std::unordered_set<std::string>* taken) {
    const auto used = [&](const std::string& p) { return ExistsAt(p) || (taken && taken->count(p) != 0); };
    if (!used(path)) return path;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (uint64_t n = 2;; ++n) {
        const std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + ext;
        if (!used(candidate)) return candidate;
    }
}

std::optional<OrganizeRecord> OrganizeRecordOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return OrganizeRecord{path, static_cast<int64_t>(st.st_mtime)};
}

namespace {

// Moves one file to a full target path, never replacing.
int MoveOne(const std::string& source, const std::string& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    if (err != EXDEV && err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    plat::shell::FileOpObserver never;  // collisions are skipped: nothing is replaced
    const plat::shell::FileOpResult r = plat::shell::TransferPairs(true, {source}, {target}, never);
    if (r.Succeeded()) return 0;
    return r.FirstError() ? r.FirstError() : EIO;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// folder / relative, kept inside folder (backslashes were made "/" already); nullopt with the
// reason when the name would lead out of it. Only the folders on the way must not be links: an
// entry at the last step, a link too, is a taken name like any other.
std::optional<std::string> JoinInside(const std::string& folder, const std::string& relative, std::string* why) {
    const SafeJoinOptions posix{false};
    if (std::optional<std::filesystem::path> joined = SafeJoin(folder, relative, why, posix)) return joined->string();
    const size_t slash = relative.rfind('/');
    const std::string last = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    if (relative.empty() || relative.front() == '/' || last.empty() || last == "." || last == "..") return std::nullopt;
    std::optional<std::filesystem::path> parent = std::filesystem::path(folder);
    if (slash != std::string::npos) parent = SafeJoin(folder, relative.substr(0, slash), nullptr, posix);
    if (!parent || !IsLink((*parent / last).string())) return std::nullopt;
    return (*parent / last).string();
}

// The folder a file goes to and its name there.
struct Placement {
    std::string folder;
    std::string relative;
};

// Where the file goes: its relative name from the pattern (raising `number`) below the run's
// target or its own folder.
Placement PlaceFile(const OrganizeOptions& o, const std::string& target, const OrganizeRecord& rec,
                    std::time_t nowSeconds, uint64_t& number) {
    const size_t slash = rec.path.rfind('/');
    const std::string ownFolder = slash == std::string::npos ? std::string(".") : rec.path.substr(0, slash);
    const std::string fileName = slash == std::string::npos ? rec.path : rec.path.substr(slash + 1);
    std::tm when{};
    const std::time_t t = o.presentTime ? nowSeconds : static_cast<std::time_t>(rec.mtime);
    localtime_r(&t, &when);
    return {target.empty() ? ownFolder : target,
            ExpandOrganizePattern(o.pattern, fileName, when, number, o.lower, o.underscores)};
}

// Checks every name of the run before anything moves: the subfolder's name inside the target
// folder, each file's relative name inside its folder. False (and the observer told) on the first
// that would lead out.
bool NamesStayInside(const std::vector<std::string>& items, const OrganizeOptions& o, const std::string& target,
                     std::time_t nowSeconds, OrganizeObserver& observer,
                     const std::function<std::optional<OrganizeRecord>(const std::string&)>& record) {
    std::string why;
    if (!o.targetFolder.empty() && o.subfolder == 1 && !o.folderName.empty() &&
        !SubfolderInside(o.targetFolder, o.folderName, &why)) {
        observer.Refused(o.folderName, why);
        return false;
    }
    uint64_t number = o.start;
    for (const std::string& item : items) {
        const std::optional<OrganizeRecord> rec = record(item);
        if (!rec) return true;  // the run itself ends there
        const Placement place = PlaceFile(o, target, *rec, nowSeconds, number);
        if (!JoinInside(place.folder, place.relative, &why)) {
            observer.Refused(place.relative, why);
            return false;
        }
    }
    return true;
}

}  // namespace

OrganizeEnd OrganizeFiles(const std::vector<std::string>& items, const OrganizeOptions& o, bool rehearsal,
                          OrganizeObserver& observer,
                          const std::function<std::optional<OrganizeRecord>(const std::string&)>& record) {
    const std::time_t nowSeconds = std::time(nullptr);
    std::tm now{};
    localtime_r(&nowSeconds, &now);
    const std::string target = OrganizeTargetFolder(o, now);
    if (!NamesStayInside(items, o, target, nowSeconds, observer, record)) return OrganizeEnd::kRefused;
    uint64_t number = o.start;
    std::unordered_set<std::string> planned;  // targets of this rehearsal
    for (size_t i = 0; i < items.size(); ++i) {
        if (observer.Cancelled()) return OrganizeEnd::kCancelled;
        const std::optional<OrganizeRecord> rec = record(items[i]);
        if (!rec) return OrganizeEnd::kNoRecord;
        const Placement place = PlaceFile(o, target, *rec, nowSeconds, number);
        const std::optional<std::string> joined = JoinInside(place.folder, place.relative, nullptr);
        OrganizeStep step;
        step.source = rec->path;
        if (!joined) {
            // A link made on the way since the names were checked: this file stays.
            step.target = (std::filesystem::path(place.folder) / place.relative).string();
            step.ok = false;
            step.error = ELOOP;
        } else if (rehearsal) {
            step.target = MakeUniqueOrganizeName(*joined, &planned);
            planned.insert(step.target);
        } else {
            step.target = MakeUniqueOrganizeName(*joined);
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(step.target).parent_path(), ec);
            step.error = MoveOne(step.source, step.target);
            step.ok = step.error == 0;
        }
        observer.Step(i, step);
    }
    return OrganizeEnd::kComplete;
}

}  // namespace orv::batch
