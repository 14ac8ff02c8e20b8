/*
 * Reads the INI settings file into a map and picks the slideshow's options and picture list out of
 * it. Load hands the file's bytes to Parse, which stores section and key names in lower case;
 * lookups lower the names they are given in the same way, so the two match. Values keep their
 * case, which matters for paths.
 */
#include "slideshow/core/SlideshowSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "common/UserFolders.h"

namespace orv::slideshow {

namespace {

// Changes ASCII letters only, whatever the locale, so UTF-8 bytes in a name pass through
// unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

}  // namespace

IniText IniText::Parse(const std::string& text) {
    IniText ini;
    // Points into a std::map, whose entries do not move when further sections are added.
    std::map<std::string, std::string>* section = nullptr;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            const size_t close = t.find(']');
            // Without a ']' the rest of the line is the name, and a repeated header reopens the
            // same section.
            section = &ini.sections_[Lower(Trim(t.substr(1, close == std::string::npos ? t.npos : close - 1)))];
            continue;
        }
        const size_t eq = t.find('=');
        if (section == nullptr || eq == std::string::npos) continue;
        // The split is at the first '=', so 1=/a=b.jpg keeps the value /a=b.jpg.
        section->emplace(Lower(Trim(t.substr(0, eq))), Trim(t.substr(eq + 1)));
    }
    return ini;
}

IniText IniText::Load(const std::filesystem::path& file) {
    // Opened without blocking so that a FIFO in the file's place cannot hang the program.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string text;
    // Checked on the open descriptor, so the test and the read concern the same file even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxSettingsBytes) {
        text.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        // Drops the unfilled tail when the file shrank or a read failed; what was read is still
        // parsed.
        text.resize(got);
    }
    ::close(fd);
    return Parse(text);
}

std::optional<std::string> IniText::Value(const std::string& section, const std::string& key) const {
    const auto s = sections_.find(Lower(section));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

int64_t IniText::Int(const std::string& section, const std::string& key, int64_t fallback) const {
    const std::optional<std::string> v = Value(section, key);
    if (!v) return fallback;
    size_t i = 0;
    bool negative = false;
    if (i < v->size() && ((*v)[i] == '-' || (*v)[i] == '+')) negative = (*v)[i++] == '-';
    int64_t n = 0;
    for (; i < v->size() && (*v)[i] >= '0' && (*v)[i] <= '9'; ++i) {
        // The limit is 214748363, so one more digit gives at most 2147483639. Digits past it are
        // dropped: 9999999999 reads as 999999999.
        if (n > (std::numeric_limits<int32_t>::max() - 9) / 10) break;  // stays in 32 bits
        n = n * 10 + ((*v)[i] - '0');
    }
    return negative ? -n : n;
}

SlideshowSettings ReadSlideshowSettings(const IniText& ini) {
    SlideshowSettings s;
    s.count = ini.Int("Settings", "Count", 0);
    s.loop = ini.Int("Settings", "Loop", 0) != 0;
    s.random = ini.Int("Settings", "Random", 0) != 0;
    s.fadeIn = ini.Int("Settings", "FadeIn", 1) != 0;
    s.effect = ini.Int("Settings", "Effect", 0) != 0;
    return s;
}

const std::map<std::string, std::string>* IniText::Section(const std::string& section) const {
    const auto s = sections_.find(Lower(section));
    return s == sections_.end() ? nullptr : &s->second;
}

std::vector<std::string> ReadPictureList(const IniText& ini, int64_t count) {
    // The keys are the decimal texts of 1 .. count ("01" is not key 1). Walking the section's
    // own keys makes a huge count cost nothing.
    std::vector<std::pair<int64_t, std::string>> found;
    if (const auto* section = ini.Section("Settings")) {
        for (const auto& [key, value] : *section) {
            // At most 10 digits keeps std::stoll in range, and barring a leading zero gives each
            // number a single spelling.
            if (value.empty() || key.empty() || key.size() > 10 || key[0] == '0') continue;
            if (key.find_first_not_of("0123456789") != std::string::npos) continue;
            const int64_t n = std::stoll(key);
            if (n <= count) found.emplace_back(n, value);
        }
    }
    // The map orders keys as text, with "10" before "2", so they are sorted by number here. Gaps
    // close up: keys 1 and 3 alone give a list of two.
    std::sort(found.begin(), found.end());
    std::vector<std::string> list;
    list.reserve(found.size());
    for (auto& f : found) list.push_back(std::move(f.second));
    return list;
}

std::filesystem::path DefaultSettingsPath() { return GetUserDataFolder() / "glvss.ini"; }

}  // namespace orv::slideshow
