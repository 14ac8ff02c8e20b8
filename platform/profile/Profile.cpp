/*
 * Keeps typed settings in memory as ordered sections of raw, prefixed text and mirrors them to an
 * INI-style file. Parse fills sections_ from the file, the getters find an entry by a case-blind
 * scan and decode its raw text on demand, and the writers build prefixed text that SetRaw stores.
 * A change sets dirty_ and rewrites the whole file at once, unless a Batch is open; then the end
 * of the outermost Batch saves. mutex_ guards this state, and FindValue, SerializeLocked and
 * SaveLocked expect the caller to hold it. One process-wide Profile sits behind its own
 * g_appMutex.
 */
#include "platform/profile/Profile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/AtomicWrite.h"
#include "platform/paths/XdgDirs.h"

namespace fs = std::filesystem;

namespace plat {
namespace {

constexpr size_t kMaxProfileFile = 64u << 20;  // a settings file larger than this is not ours

// Independent of the locale: bytes outside A-Z, UTF-8 sequences among them, pass unchanged, so
// accented letters that differ in case count as different.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// An empty prefix matches every string; SubSections relies on that to list the top level.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// c is unsigned, so both halves index kHex within 0 to 15. Byte 0x0A gives "%0A" with the percent
// sign and "0A" without it.
void AppendHexByte(std::string& out, unsigned char c, bool withPercent) {
    static const char kHex[] = "0123456789ABCDEF";
    if (withPercent) out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// '%' is escaped whatever `special` holds, so that Unescape can reverse the result: "50%" becomes
// "50%25". Control characters are escaped too, which keeps a value with line breaks on one line of
// the file. Bytes from 0x80 up stay as they are, so UTF-8 text remains readable.
std::string Escape(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '%' || special.find(ch) != std::string_view::npos)
            AppendHexByte(out, c, true);
        else
            out += ch;
    }
    return out;
}

// Decodes in one pass and does not look again at what it produced: "%2541" gives "%41", not "A". A
// '%' without two hex digits after it is kept as text, so a hand-written "100%" survives.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexDigit(text[i + 1]);
            int lo = HexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the loop's own step passes the '%'.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The section "A\B/C" is written as "A\B%2FC".
std::string EscapeSection(std::string_view section) {
    // Each part is escaped on its own; '\' stays the separator between parts.
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t sep = section.find('\\', start);
        // When no separator is left, sep is npos and substr takes the rest, so the last part needs
        // no separate case.
        out += Escape(section.substr(start, sep == std::string_view::npos ? sep : sep - start), "[]=/");
        if (sep == std::string_view::npos) break;
        out += '\\';
        start = sep + 1;
    }
    return out;
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The text of a value without its type prefix, for the given type; nullopt for another type.
// A value written by hand without a prefix is accepted as any type that its text parses as.
std::optional<std::string_view> Payload(std::string_view raw, std::string_view type) {
    static const std::string_view kTypes[] = {"int:", "str:", "list:", "hex:"};
    // Asked for "int:", the raw text "int:5" yields "5", "str:5" yields nullopt, and a bare "5" is
    // returned whole.
    if (StartsWithNoCase(raw, type)) return raw.substr(type.size());
    for (auto t : kTypes)
        if (StartsWithNoCase(raw, t)) return std::nullopt;
    return raw;
}

// Accepts decimal or 0x-prefixed hex with an optional sign and surrounding blanks: "-0x10" gives
// -16. Trailing characters, a lone sign, a bare "0x" or a number outside int64_t give nullopt.
std::optional<int64_t> ParseInt(std::string_view text) {
    text = TrimSpaces(text);
    if (text.empty()) return std::nullopt;
    bool neg = false;
    if (text[0] == '+' || text[0] == '-') {
        neg = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Parsed unsigned, with the sign already removed, so that the magnitude of INT64_MIN, one more
    // than INT64_MAX, still fits. It also makes from_chars reject a second minus sign.
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
    if (neg) {
        if (v > uint64_t(INT64_MAX) + 1) return std::nullopt;
        // Subtracting in unsigned arithmetic avoids the signed overflow that negating 2^63 would
        // cause.
        return static_cast<int64_t>(0 - v);
    }
    if (v > uint64_t(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
}

// Guards the g_app pointer only; the settings inside have their own mutex_.
std::mutex g_appMutex;
std::unique_ptr<Profile> g_app;

}  // namespace

std::string EscapeProfileName(std::string_view name) { return Escape(name, "=[]\\/"); }
std::string UnescapeProfileName(std::string_view text) { return Unescape(text); }

// Without a file path the profile lives in memory only: reloading empties it and saving succeeds
// without writing.
Profile::Profile() = default;

Profile::Profile(fs::path file) : file_(std::move(file)) { Reload(); }

// A last attempt for changes still unsaved, such as those left by a failed save. Its result is
// dropped, so a caller that needs to know must call Save first.
Profile::~Profile() {
    std::lock_guard lock(mutex_);
    if (dirty_) SaveLocked();
}

// Replaces everything in memory, unsaved changes included, since Parse clears the sections and
// resets dirty_. The file is read before Parse takes mutex_.
void Profile::Reload() {
    std::string text;
    if (!file_.empty()) ReadWholeFile(file_, text, kMaxProfileFile);
    Parse(text);
}

void Profile::Parse(std::string_view text) {
    std::lock_guard lock(mutex_);
    sections_.clear();
    // Points into sections_, whose growth can move its elements, so it is set again after each
    // push_back and is not used across one.
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
        pos = (eol == std::string_view::npos) ? text.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view t = TrimSpaces(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            current = nullptr;
            // At least three characters means a name of one or more between the brackets; "[]" is
            // rejected.
            if (t.back() != ']' || t.size() < 3) continue;  // damaged header: skip its values too
            std::string name;
            std::string_view inner = t.substr(1, t.size() - 2);
            // Split at '\' first and unescape each part afterwards, mirroring EscapeSection.
            // Unescaping the whole name first would blur separators with decoded characters.
            size_t start = 0;
            for (;;) {
                size_t sep = inner.find('\\', start);
                name += Unescape(inner.substr(start, sep == std::string_view::npos ? sep : sep - start));
                if (sep == std::string_view::npos) break;
                name += '\\';
                start = sep + 1;
            }
            // A header repeated later in the file, in whatever ASCII case, reopens the first
            // section, so names stay unique. FindValue depends on this when it stops at the first
            // match.
            auto it = std::find_if(sections_.begin(), sections_.end(),
                                   [&](const Section& s) { return EqualNoCase(s.name, name); });
            if (it == sections_.end()) {
                sections_.push_back(Section{name, {}});
                current = &sections_.back();
            } else {
                current = &*it;
            }
            continue;
        }
        if (current == nullptr) continue;  // a value outside any section
        // The first '=' ends the key. EscapeProfileName writes an '=' within a key as %3D, while
        // one in the value needs no escape.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key = Unescape(TrimSpaces(line.substr(0, eq)));
        if (key.empty()) continue;
        // Taken from `line`, not from the trimmed `t`, so that blanks at the end of a string value
        // are kept. It is stored undecoded, and the getter called later decides the type.
        std::string raw(line.substr(eq + 1));
        auto v = std::find_if(current->values.begin(), current->values.end(),
                              [&](const Value& x) { return EqualNoCase(x.name, key); });
        if (v == current->values.end())
            current->values.push_back(Value{key, raw});
        else
            v->raw = raw;  // the last of repeated lines wins
    }
    dirty_ = false;
}

std::string Profile::Serialize() const {
    std::lock_guard lock(mutex_);
    return SerializeLocked();
}

// Raw values go out exactly as held, so a hand-written value without a prefix keeps its form.
// Comments, blank lines and damaged lines were not stored by Parse and vanish at the first save.
std::string Profile::SerializeLocked() const {
    std::string out = "; Orvella settings. Values are typed: int:, str:, list:, hex:.\n";
    for (const Section& s : sections_) {
        out += '\n';
        out += '[';
        out += EscapeSection(s.name);
        out += "]\n";
        for (const Value& v : s.values) {
            out += EscapeProfileName(v.name);
            out += '=';
            out += v.raw;
            out += '\n';
        }
    }
    return out;
}

// The pointer leads into the section's vector: use it only while mutex_ is still held, as a later
// write or delete can move or destroy the value.
const Profile::Value* Profile::FindValue(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!EqualNoCase(s.name, section)) continue;
        for (const Value& v : s.values)
            if (EqualNoCase(v.name, key)) return &v;
        return nullptr;
    }
    return nullptr;
}

int64_t Profile::GetInt64(std::string_view section, std::string_view key, int64_t def) const {
    std::lock_guard lock(mutex_);
    const Value* v = FindValue(section, key);
    if (!v) return def;
    auto payload = Payload(v->raw, "int:");
    if (!payload) {
        // A string value that holds a whole number reads as that number, as the INI functions do.
        payload = Payload(v->raw, "str:");
        if (!payload) return def;
    }
    // Unescaped first, because a string payload may hold escapes; a plain number passes through
    // unchanged.
    auto n = ParseInt(Unescape(*payload));
    return n ? *n : def;
}

int Profile::GetInt(std::string_view section, std::string_view key, int def) const {
    int64_t v = GetInt64(section, key, def);
    // A registry DWORD is 32 bits: keep values that fit as signed or as unsigned 32-bit.
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return def;
    // Going through uint32_t keeps the 32-bit pattern: 4294967295 reads as -1, and -5 stays -5.
    return static_cast<int>(static_cast<uint32_t>(v));
}

std::string Profile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
    std::lock_guard lock(mutex_);
    const Value* v = FindValue(section, key);
    if (!v) return std::string(def);
    // Also takes values without a prefix, so the integer branch below is reached only by an
    // explicit "int:". That one is normalised to decimal: "int:0x10" reads as "16".
    if (auto p = Payload(v->raw, "str:")) return Unescape(*p);
    if (auto p = Payload(v->raw, "int:")) {
        if (auto n = ParseInt(*p)) return std::to_string(*n);
    }
    return std::string(def);
}

// Strict, unlike Unescape: an odd digit count or one bad character rejects the whole value. An
// empty payload is valid and gives an empty vector, distinct from nullopt.
std::optional<std::vector<uint8_t>> Profile::GetBinary(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = FindValue(section, key);
    if (!v) return std::nullopt;
    auto p = Payload(v->raw, "hex:");
    if (!p) return std::nullopt;
    std::string_view hex = TrimSpaces(*p);
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::optional<std::vector<std::string>> Profile::GetStringList(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = FindValue(section, key);
    if (!v) return std::nullopt;
    auto p = Payload(v->raw, "list:");
    if (!p) return std::nullopt;
    std::vector<std::string> items;
    // Without this, splitting an empty payload would give one empty item instead of an empty list.
    if (p->empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t comma = p->find(',', start);
        // Split before unescaping, so an escaped comma stays inside its item: "a%2Cb,c" gives
        // "a,b" and "c".
        items.push_back(Unescape(p->substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

Profile::ValueKind Profile::KindOf(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = FindValue(section, key);
    if (!v) return ValueKind::None;
    if (StartsWithNoCase(v->raw, "int:")) return ValueKind::Int;
    if (StartsWithNoCase(v->raw, "list:")) return ValueKind::List;
    if (StartsWithNoCase(v->raw, "hex:")) return ValueKind::Binary;
    // Covers "str:" and values without a prefix, even one such as "5" that GetInt would read as a
    // number.
    return ValueKind::String;
}

bool Profile::HasValue(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mutex_);
    return FindValue(section, key) != nullptr;
}

// Finds or creates the section and the value, keeping the stored spelling of an existing name.
// False means the save failed; the new value stays in memory with dirty_ set, so a later save
// includes it.
bool Profile::SetRaw(std::string_view section, std::string_view key, std::string raw) {
    std::lock_guard lock(mutex_);
    auto s = std::find_if(sections_.begin(), sections_.end(),
                          [&](const Section& x) { return EqualNoCase(x.name, section); });
    if (s == sections_.end()) {
        sections_.push_back(Section{std::string(section), {}});
        s = sections_.end() - 1;
    }
    auto v = std::find_if(s->values.begin(), s->values.end(), [&](const Value& x) { return EqualNoCase(x.name, key); });
    // An unchanged value returns early and causes no write. The comparison is on raw text, so
    // "int:0x10" and "int:16" count as different.
    if (v == s->values.end())
        s->values.push_back(Value{std::string(key), std::move(raw)});
    else if (v->raw == raw)
        return true;
    else
        v->raw = std::move(raw);
    dirty_ = true;
    // Inside a Batch, true means only that the change is held in memory.
    return batchDepth_ > 0 ? true : SaveLocked();
}

bool Profile::WriteInt(std::string_view section, std::string_view key, int64_t value) {
    return SetRaw(section, key, "int:" + std::to_string(value));
}

bool Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return SetRaw(section, key, "str:" + Escape(value, ""));
}

bool Profile::WriteBinary(std::string_view section, std::string_view key, const void* data, size_t size) {
    std::string raw = "hex:";
    raw.reserve(4 + size * 2);
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) AppendHexByte(raw, p[i], false);
    return SetRaw(section, key, std::move(raw));
}

bool Profile::WriteStringList(std::string_view section, std::string_view key, const std::vector<std::string>& items) {
    std::string raw = "list:";
    // Commas within an item become %2C, leaving bare commas as separators for GetStringList.
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) raw += ',';
        raw += Escape(items[i], ",");
    }
    return SetRaw(section, key, std::move(raw));
}

// A missing section or value counts as success and writes nothing. A section emptied here remains,
// so HasSection still finds it.
bool Profile::DeleteValue(std::string_view section, std::string_view key) {
    std::lock_guard lock(mutex_);
    for (Section& s : sections_) {
        if (!EqualNoCase(s.name, section)) continue;
        auto v =
            std::find_if(s.values.begin(), s.values.end(), [&](const Value& x) { return EqualNoCase(x.name, key); });
        if (v == s.values.end()) return true;
        s.values.erase(v);
        dirty_ = true;
        return batchDepth_ > 0 ? true : SaveLocked();
    }
    return true;
}

bool Profile::DeleteSection(std::string_view section) {
    std::lock_guard lock(mutex_);
    // The trailing '\' limits the match to true descendants: deleting "View" removes "View\Font"
    // but not "Viewer".
    std::string prefix = std::string(section) + "\\";
    size_t before = sections_.size();
    std::erase_if(sections_,
                  [&](const Section& s) { return EqualNoCase(s.name, section) || StartsWithNoCase(s.name, prefix); });
    if (sections_.size() == before) return true;
    dirty_ = true;
    return batchDepth_ > 0 ? true : SaveLocked();
}

std::vector<std::string> Profile::ValueNames(std::string_view section) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const Section& s : sections_) {
        if (!EqualNoCase(s.name, section)) continue;
        for (const Value& v : s.values) names.push_back(v.name);
    }
    return names;
}

// Returns direct children only, each once in its first spelling. With "A\B\C" stored, asking for
// "A" gives "B" even if no section "A\B" exists.
std::vector<std::string> Profile::SubSections(std::string_view section) const {
    std::lock_guard lock(mutex_);
    std::string prefix = section.empty() ? std::string() : std::string(section) + "\\";
    std::vector<std::string> names;
    for (const Section& s : sections_) {
        if (!StartsWithNoCase(s.name, prefix) || s.name.size() == prefix.size()) continue;
        std::string rest = s.name.substr(prefix.size());
        rest = rest.substr(0, rest.find('\\'));
        bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, rest); });
        if (!seen) names.push_back(rest);
    }
    return names;
}

bool Profile::HasSection(std::string_view section) const {
    std::lock_guard lock(mutex_);
    return std::any_of(sections_.begin(), sections_.end(),
                       [&](const Section& s) { return EqualNoCase(s.name, section); });
}

bool Profile::Save(std::string* error) {
    std::lock_guard lock(mutex_);
    return SaveLocked(error);
}

bool Profile::SaveLocked(std::string* error) {
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    // A settings file the user made read-only stays as it is: the atomic save would replace it.
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing; its status is not a regular
    // file, so the first save goes on to create it.
    const fs::file_status status = fs::status(file_, ec);
    if (fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        if (error) *error = file_.string() + " is read-only";
        return false;
    }
    std::string text = SerializeLocked();
    if (!EnsurePrivateFolder(file_.parent_path())) {
        if (error) *error = "the folder " + file_.parent_path().string() + " cannot be made";
        return false;
    }
    if (!WriteFileAtomically(file_, text, error, 0600)) return false;
    // Cleared only after the write succeeded, so each failure above leaves the changes marked for
    // another attempt.
    dirty_ = false;
    return true;
}

// Batches may nest, as the depth is a counter. The Profile is held by reference and must outlive
// the Batch.
Profile::Batch::Batch(Profile& p) : p_(p) {
    std::lock_guard lock(p_.mutex_);
    ++p_.batchDepth_;
}

Profile::Batch::~Batch() {
    std::lock_guard lock(p_.mutex_);
    // Only the outermost Batch saves, and only if something changed. A failure is not reported
    // here, but dirty_ stays set, so a later Save can retry and return the error.
    if (--p_.batchDepth_ == 0 && p_.dirty_) p_.SaveLocked();
}

// Creates an in-memory profile if none was set. The reference outlives the lock, so it is valid
// only until SetAppProfile replaces the object.
Profile& AppProfile() {
    std::lock_guard lock(g_appMutex);
    if (!g_app) g_app = std::make_unique<Profile>();
    return *g_app;
}

void SetAppProfile(std::unique_ptr<Profile> profile) {
    std::lock_guard lock(g_appMutex);
    // Destroys the previous profile, whose destructor saves pending changes while g_appMutex is
    // held. Passing null makes the next AppProfile call create a fresh in-memory one.
    g_app = std::move(profile);
}

Profile& OpenAppProfile(std::string_view fileName) {
    // The new profile reads its file while being built, before g_appMutex is taken. References
    // from earlier AppProfile calls are dead afterwards, so open the file before handing any out.
    SetAppProfile(std::make_unique<Profile>(SettingsFolder() / std::string(fileName)));
    return AppProfile();
}

}  // namespace plat
