#include "batch/files/Organize.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "batch/files/NameText.h"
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
        folder /= o.folderName;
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

}  // namespace

OrganizeEnd OrganizeFiles(const std::vector<std::string>& items, const OrganizeOptions& o, bool rehearsal,
                          OrganizeObserver& observer,
                          const std::function<std::optional<OrganizeRecord>(const std::string&)>& record) {
    const std::time_t nowSeconds = std::time(nullptr);
    std::tm now{};
    localtime_r(&nowSeconds, &now);
    const std::string target = OrganizeTargetFolder(o, now);
    uint64_t number = o.start;
    std::unordered_set<std::string> planned;  // targets of this rehearsal
    for (size_t i = 0; i < items.size(); ++i) {
        if (observer.Cancelled()) return OrganizeEnd::kCancelled;
        const std::optional<OrganizeRecord> rec = record(items[i]);
        if (!rec) return OrganizeEnd::kNoRecord;
        const size_t slash = rec->path.rfind('/');
        const std::string ownFolder = slash == std::string::npos ? std::string(".") : rec->path.substr(0, slash);
        const std::string fileName = slash == std::string::npos ? rec->path : rec->path.substr(slash + 1);
        std::tm when{};
        const std::time_t t = o.presentTime ? nowSeconds : static_cast<std::time_t>(rec->mtime);
        localtime_r(&t, &when);
        const std::string relative = ExpandOrganizePattern(o.pattern, fileName, when, number, o.lower, o.underscores);
        const std::string folder = target.empty() ? ownFolder : target;
        const std::string joined = (std::filesystem::path(folder) / relative).lexically_normal().string();
        OrganizeStep step;
        step.source = rec->path;
        step.target = MakeUniqueOrganizeName(joined, rehearsal ? &planned : nullptr);
        if (rehearsal) {
            planned.insert(step.target);
        } else {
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
