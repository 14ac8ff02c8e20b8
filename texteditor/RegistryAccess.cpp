/*
 * Turns registry-style calls on keys and typed values into reads and writes of profile sections. A
 * load reaches its key through WithKey, ReadValue turns the stored kind into a RegistryValue, and
 * a converter hands that to the caller in the wanted form; a save goes the other way and ends in
 * WriteValue. A key handle holds little more than a profile pointer and a section name, so the
 * profile must outlive it, and opening or creating a key writes nothing. The root handle belongs
 * to its RegistryRoot, while handles from open and create are freed by their closer.
 */
#include "texteditor/RegistryAccess.h"

#include "platform/profile/Profile.h"

#include <cstring>
#include <new>

namespace orv {

struct RegistryKeyHandle {
    plat::Profile* profile = nullptr;
    std::string productKey;  // the key path that is the profile itself
    std::string section;     // "" for the root
    // True only for the handle inside RegistryRoot. It makes JoinSection take the product key off
    // a path, and makes CloseRegistryKey leave the handle alone.
    bool isRoot = false;
};

namespace {

bool EqualAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::string TrimSeparators(std::string_view s) {
    while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
    return std::string(s);
}

// The section of key + subkey, with the product key taken off the front.
std::string JoinSection(const RegistryKeyHandle& key, std::string_view subkey) {
    std::string sub = TrimSeparators(subkey);
    // The separator goes in only when both parts have text, so an empty part adds no stray one.
    std::string full = key.section.empty() ? sub : (sub.empty() ? key.section : key.section + "\\" + sub);
    if (!key.isRoot || key.productKey.empty()) return full;
    const std::string& pk = key.productKey;
    if (full.size() >= pk.size() && EqualAsciiNoCase(std::string_view(full).substr(0, pk.size()), pk)) {
        if (full.size() == pk.size()) return {};
        // The match must end at a separator. With the product key "Software\A", the path
        // "software\a\9" gives "9", while "Software\AB" is kept whole because a "B" follows the
        // match.
        if (full[pk.size()] == '\\') return full.substr(pk.size() + 1);
    }
    return full;
}

// The profile root counts as present even when it is empty. So does a section without values of
// its own that has sections below it; otherwise such a parent could not be opened.
bool KeyExists(const RegistryKeyHandle& key, const std::string& section) {
    if (section.empty()) return true;
    const plat::Profile& p = *key.profile;
    return p.HasSection(section) || !p.SubSections(section).empty();
}

// Runs `fn` on the key of root + subkey (the root itself without a subkey), opened with the
// given access, and closes what it opened.
template <class Fn>
bool WithKey(HREGKEY root, const char* subkey, uint32_t access, Fn fn) {
    if (!root || !root->profile) return false;
    if (!subkey) return fn(*root);
    // KEY_READ and KEY_WRITE share the bit 0x20000, so it is masked out. KEY_READ then gives 0 and
    // opens; KEY_WRITE and KEY_READ_WRITE give 6 and create. Without the mask, a read of a missing
    // key would get a new handle instead of failing.
    UniqueRegistryKey k = (access & KEY_WRITE & ~KEY_READ) ? CreateRegistryKey(root, subkey, access)
                                                           : OpenRegistryKey(root, subkey, access);
    return k && fn(*k);
}

void AppendText(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The texts of a REG_MULTI_SZ block: terminated texts up to the empty one.
std::vector<std::string> SplitMulti(const std::vector<uint8_t>& data) {
    std::vector<std::string> texts;
    size_t i = 0;
    while (i < data.size()) {
        size_t end = i;
        while (end < data.size() && data[end] != 0) ++end;
        // An empty text is the end mark: the bytes a 0 b c 0 0 give "a" and "bc" and stop at the
        // last zero. A last text without a terminator runs to the end of the block and is still
        // kept.
        if (end == i) break;
        texts.emplace_back(reinterpret_cast<const char*>(data.data()) + i, end - i);
        i = end + 1;
    }
    return texts;
}

// The type follows from the kind the profile reports. The result is built in a local and moved out
// at the end, so a failed read leaves `out` as it was.
bool ReadValue(const RegistryKeyHandle& key, const char* name, RegistryValue& out) {
    using K = plat::Profile::ValueKind;
    const plat::Profile& p = *key.profile;
    std::string_view n = name ? name : "";
    RegistryValue v;
    switch (p.KindOf(key.section, n)) {
    case K::None: return false;
    case K::Int: {
        // Two reads with opposite defaults tell a stored number from a fallback: if the calls
        // return their defaults, the results differ and the read fails.
        int64_t def1 = INT64_MIN, def2 = INT64_MAX;
        int64_t a = p.GetInt64(key.section, n, def1), b = p.GetInt64(key.section, n, def2);
        // Signed and unsigned 32-bit numbers both pass: -1 and 4294967295 each become 0xFFFFFFFF.
        // 4294967296 is refused rather than cut to 0.
        if (a != b || a < INT32_MIN || a > int64_t(UINT32_MAX)) return false;
        v.type = REG_DWORD;
        v.number = static_cast<uint32_t>(a);
        break;
    }
    case K::String:
        v.type = REG_SZ;
        AppendText(v.data, p.GetString(key.section, n));
        break;
    case K::Binary: {
        auto bytes = p.GetBinary(key.section, n);
        if (!bytes) return false;
        v.type = REG_BINARY;
        v.data = std::move(*bytes);
        break;
    }
    case K::List: {
        auto items = p.GetStringList(key.section, n);
        if (!items) return false;
        CStringArrayToRegistryValue(v, *items);
        break;
    }
    }
    out = std::move(v);
    return true;
}

bool WriteValue(RegistryKeyHandle& key, const char* name, const RegistryValue& v) {
    plat::Profile& p = *key.profile;
    std::string_view n = name ? name : "";
    switch (v.type) {
    case REG_DWORD: return p.WriteInt(key.section, n, v.number);
    // These three types are stored alike, so a REG_EXPAND_SZ or REG_LINK value reads back as
    // REG_SZ. Only the text before the first terminator is written.
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK: {
        std::string text;
        RegistryValueToCString(v, text);
        return p.WriteString(key.section, n, text);
    }
    case REG_BINARY: return p.WriteBinary(key.section, n, v.data.data(), v.data.size());
    case REG_MULTI_SZ: return p.WriteStringList(key.section, n, SplitMulti(v.data));
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values

bool IsRegistryTextType(uint32_t t) { return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_LINK || t == REG_MULTI_SZ; }
bool IsRegistryBlockType(uint32_t t) { return IsRegistryTextType(t) || t == REG_BINARY; }

void InitRegistryValue(RegistryValue& v) {
    v.type = REG_NONE;
    v.number = 0;
    v.data.clear();
}

// Unlike InitRegistryValue, this also asks the vector to give its memory back. `number` keeps its
// old value, but RegistryValueToNumber refuses it once the type is REG_NONE.
void ReleaseRegistryValue(RegistryValue& v) {
    v.data.clear();
    v.data.shrink_to_fit();
    v.type = REG_NONE;
}

bool RegistryValueToNumber(const RegistryValue& v, uint32_t& number) {
    if (v.type != REG_DWORD) return false;
    number = v.number;
    return true;
}

bool RegistryValueToBinaryBuffer(const RegistryValue& v, void* buffer, size_t bufferSize) {
    if (v.type != REG_BINARY || bufferSize < v.data.size()) return false;
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!v.data.empty()) std::memcpy(buffer, v.data.data(), v.data.size());
    return true;
}

bool RegistryValueToNewBinary(const RegistryValue& v, std::vector<uint8_t>& out) {
    if (v.type != REG_BINARY) return false;
    out = v.data;
    return true;
}

// Copies the whole block with its terminators: a stored "abc" gives 4 characters and a length of
// 4. RegistryValueToCString gives just the 3 characters.
bool RegistryValueToNewString(const RegistryValue& v, std::string& out, size_t* length) {
    if (!IsRegistryTextType(v.type)) return false;
    out.assign(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    if (length) *length = v.data.size();
    return true;
}

// Adds a terminator after the block even if the block ends with its own, so the buffer must be
// larger than the data: "abc" takes 4 bytes and needs 5.
bool RegistryValueToStringBuffer(const RegistryValue& v, char* buffer, size_t bufferSize) {
    if (!IsRegistryTextType(v.type) || bufferSize <= v.data.size()) return false;
    if (!v.data.empty()) std::memcpy(buffer, v.data.data(), v.data.size());
    buffer[v.data.size()] = 0;
    return true;
}

// Stops at the first terminator or at the end of the block, so a block without one is not overrun.
// A REG_MULTI_SZ yields its first text.
bool RegistryValueToCString(const RegistryValue& v, std::string& out) {
    if (!IsRegistryTextType(v.type)) return false;
    const char* p = reinterpret_cast<const char*>(v.data.data());
    size_t n = 0;
    while (n < v.data.size() && p[n] != 0) ++n;
    out.assign(p, n);
    return true;
}

// `capacity` counts texts, not bytes. Too many texts fail as a whole instead of being cut, and
// `out` then keeps its old content.
bool RegistryValueToStringPointers(const RegistryValue& v, std::vector<std::string>& out, size_t capacity) {
    if (v.type != REG_MULTI_SZ) return false;
    std::vector<std::string> texts = SplitMulti(v.data);
    if (texts.size() > capacity) return false;
    out = std::move(texts);
    return true;
}

bool RegistryValueToCStringArray(const RegistryValue& v, std::vector<std::string>& out) {
    if (v.type != REG_MULTI_SZ) return false;
    out = SplitMulti(v.data);
    return true;
}

void NumberToRegistryValue(RegistryValue& v, uint32_t number) {
    v.type = REG_DWORD;
    v.number = number;
    v.data.clear();
}

bool BinaryToRegistryValue(RegistryValue& v, const void* bytes, size_t size) {
    try {
        const auto* b = static_cast<const uint8_t*>(bytes);
        v.data.assign(b, b + size);
    } catch (const std::bad_alloc&) {
        // The copy may have failed over an older value, so the reset keeps the old type from
        // staying on it.
        InitRegistryValue(v);
        return false;
    }
    v.type = REG_BINARY;
    return true;
}

void StringToRegistryValue(RegistryValue& v, std::string_view text) {
    v.type = REG_SZ;
    v.data.clear();
    // Text after an embedded zero is dropped; without one, find gives npos and substr keeps
    // everything.
    AppendText(v.data, text.substr(0, text.find('\0')));
}

void StringPointersToRegistryValue(RegistryValue& v, const char* const* texts, size_t count) {
    v.type = REG_MULTI_SZ;
    v.data.clear();
    for (size_t i = 0; i < count; ++i) AppendText(v.data, texts[i] ? texts[i] : "");
    // Closes the list: "a" and "bc" make the 6 bytes a 0 b c 0 0. An empty list gets two zeros,
    // which SplitMulti reads back as no texts.
    v.data.push_back(0);
    if (count == 0) v.data.push_back(0);
}

void CStringArrayToRegistryValue(RegistryValue& v, const std::vector<std::string>& texts) {
    std::vector<const char*> ptrs;
    ptrs.reserve(texts.size());
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
    StringPointersToRegistryValue(v, ptrs.data(), ptrs.size());
}

// ---------------------------------------------------------------------------------------------
// Keys

RegistryRoot::RegistryRoot(plat::Profile& profile, std::string productKey)
    : m_root(new RegistryKeyHandle{&profile, TrimSeparators(productKey), std::string(), true}) {}

// Defined here because the header only declares RegistryKeyHandle, and unique_ptr needs the full
// type to delete it.
RegistryRoot::~RegistryRoot() = default;

// A null or empty subkey gives a second handle on the same section. The result is null when the
// section is missing or the handle cannot be allocated. The access argument has no effect here;
// WithKey uses it to choose between open and create.
UniqueRegistryKey OpenRegistryKey(HREGKEY key, const char* subkey, uint32_t /*access*/) {
    if (!key || !key->profile) return nullptr;
    std::string section = JoinSection(*key, subkey ? subkey : "");
    if (!KeyExists(*key, section)) return nullptr;
    return UniqueRegistryKey(new (std::nothrow) RegistryKeyHandle{key->profile, key->productKey, section, false});
}

UniqueRegistryKey CreateRegistryKey(HREGKEY key, const char* subkey, uint32_t /*access*/) {
    if (!key || !key->profile) return nullptr;
    // A key without values takes shape in the store with its first value.
    std::string section = JoinSection(*key, subkey ? subkey : "");
    return UniqueRegistryKey(new (std::nothrow) RegistryKeyHandle{key->profile, key->productKey, section, false});
}

void CloseRegistryKey(HREGKEY key) {
    // RegistryRoot deletes the root handle itself, so deleting it here as well would free it
    // twice.
    if (key && !key->isRoot) delete key;
}

std::string RegistryKeySection(HREGKEY key) { return key ? key->section : std::string(); }

plat::Profile* RegistryKeyProfile(HREGKEY key) { return key ? key->profile : nullptr; }

bool LoadRegistryValue(HREGKEY root, const char* subkey, const char* name, RegistryValue& v) {
    return WithKey(root, subkey, KEY_READ, [&](RegistryKeyHandle& k) { return ReadValue(k, name, v); });
}

bool LoadRegistryNumber(HREGKEY root, const char* subkey, const char* name, uint32_t& number) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToNumber(v, number);
}

bool LoadRegistryBinaryBuffer(HREGKEY root, const char* subkey, const char* name, void* buffer, size_t bufferSize) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToBinaryBuffer(v, buffer, bufferSize);
}

bool LoadRegistryNewBinary(HREGKEY root, const char* subkey, const char* name, std::vector<uint8_t>& out) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToNewBinary(v, out);
}

bool LoadRegistryStringBuffer(HREGKEY root, const char* subkey, const char* name, char* buffer, size_t bufferSize) {
    RegistryValue v;
    if (!LoadRegistryValue(root, subkey, name, v) || !IsRegistryTextType(v.type)) return false;
    // A stored text already ends with its terminator, so an exact fit is enough and nothing is
    // added: "abc" needs 4 bytes.
    if (v.data.size() > bufferSize) return false;
    if (!v.data.empty()) std::memcpy(buffer, v.data.data(), v.data.size());
    return true;
}

bool LoadRegistryNewString(HREGKEY root, const char* subkey, const char* name, std::string& out, size_t* size) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToNewString(v, out, size);
}

bool LoadRegistryCString(HREGKEY root, const char* subkey, const char* name, std::string& out) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToCString(v, out);
}

bool LoadRegistryStringPointers(HREGKEY root, const char* subkey, const char* name, std::vector<std::string>& out,
                                size_t capacity) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToStringPointers(v, out, capacity);
}

bool LoadRegistryCStringArray(HREGKEY root, const char* subkey, const char* name, std::vector<std::string>& out) {
    RegistryValue v;
    return LoadRegistryValue(root, subkey, name, v) && RegistryValueToCStringArray(v, out);
}

bool SaveRegistryValue(HREGKEY root, const char* subkey, const char* name, const RegistryValue& v) {
    // Checked before the key is reached, so a REG_NONE or unknown type fails without creating a
    // handle.
    if (v.type != REG_DWORD && !IsRegistryBlockType(v.type)) return false;
    return WithKey(root, subkey, KEY_WRITE, [&](RegistryKeyHandle& k) { return WriteValue(k, name, v); });
}

bool SaveRegistryNumber(HREGKEY root, const char* subkey, const char* name, uint32_t number) {
    RegistryValue v;
    NumberToRegistryValue(v, number);
    return SaveRegistryValue(root, subkey, name, v);
}

bool SaveRegistryBinary(HREGKEY root, const char* subkey, const char* name, const void* bytes, size_t size) {
    RegistryValue v;
    return BinaryToRegistryValue(v, bytes, size) && SaveRegistryValue(root, subkey, name, v);
}

bool SaveRegistryString(HREGKEY root, const char* subkey, const char* name, std::string_view text) {
    RegistryValue v;
    StringToRegistryValue(v, text);
    return SaveRegistryValue(root, subkey, name, v);
}

bool SaveRegistryStringPointers(HREGKEY root, const char* subkey, const char* name, const char* const* texts,
                                size_t count) {
    RegistryValue v;
    StringPointersToRegistryValue(v, texts, count);
    return SaveRegistryValue(root, subkey, name, v);
}

bool SaveRegistryCStringArray(HREGKEY root, const char* subkey, const char* name,
                              const std::vector<std::string>& texts) {
    RegistryValue v;
    CStringArrayToRegistryValue(v, texts);
    return SaveRegistryValue(root, subkey, name, v);
}

bool DeleteRegistrySubkeys(HREGKEY key) {
    if (!key || !key->profile) return false;
    // The names are taken once, so deleting sections does not disturb the loop.
    std::vector<std::string> subs = key->profile->SubSections(key->section);
    // Last index first, each with everything below it.
    for (size_t i = subs.size(); i-- > 0;) {
        std::string section = key->section.empty() ? subs[i] : key->section + "\\" + subs[i];
        if (!key->profile->DeleteSection(section)) return false;
    }
    // Success means that nothing is left below the key, not just that each delete returned true.
    // The key's own values are not touched.
    return key->profile->SubSections(key->section).empty();
}

bool DeleteRegistryEntry(HREGKEY root, const char* subkey, const char* name) {
    if (name) {
        return WithKey(root, subkey, KEY_READ_WRITE, [&](RegistryKeyHandle& k) {
            // Write access makes WithKey create the handle, so a missing subkey gets this far;
            // this check then makes it fail like a missing value.
            if (!k.profile->HasValue(k.section, name)) return false;
            return k.profile->DeleteValue(k.section, name);
        });
    }
    // Without a name a subkey is required, so passing null for both cannot empty the root.
    if (!root || !root->profile || !subkey) return false;
    UniqueRegistryKey k = OpenRegistryKey(root, subkey, KEY_READ_WRITE);
    // Subkeys go first, and the section follows only when they are gone. The profile root has no
    // section name to delete, so clearing its subkeys is enough.
    return k && DeleteRegistrySubkeys(k.get()) && (k->section.empty() || k->profile->DeleteSection(k->section));
}

bool QueryRegistryKeyCounts(HREGKEY root, const char* subkey, uint32_t& subkeys, uint32_t& values) {
    // Zeroed before anything can fail, so a missing key gives 0 and 0 along with false.
    subkeys = values = 0;
    return WithKey(root, subkey, KEY_READ, [&](RegistryKeyHandle& k) {
        subkeys = static_cast<uint32_t>(k.profile->SubSections(k.section).size());
        values = static_cast<uint32_t>(k.profile->ValueNames(k.section).size());
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Value scans and the key object

bool RegistryValueScan::First(HREGKEY key, std::string& name, RegistryValue& v) {
    End();
    if (!key || !key->profile) return false;
    // The names are a snapshot, but each value is read when its turn comes. A value added during
    // the scan is not visited.
    m_names = key->profile->ValueNames(key->section);
    m_index = 0;
    if (m_names.empty()) return false;
    name = m_names[0];
    return LoadRegistryValue(key, nullptr, name.c_str(), v);
}

bool RegistryValueScan::Next(HREGKEY key, std::string& name, RegistryValue& v) {
    // Adding 1 on the left avoids the wrap of size() - 1 on an empty list, so Next before First or
    // after End returns false. False can also come from the load below, after the name has moved
    // on.
    if (m_index + 1 >= m_names.size()) return false;
    ++m_index;
    name = m_names[m_index];
    return LoadRegistryValue(key, nullptr, name.c_str(), v);
}

void RegistryValueScan::End() {
    m_names.clear();
    m_index = 0;
}

// The old key is closed first, so `key` must not be this object's own handle. A failed open leaves
// the object without a key. The returned pointer is borrowed and ends with the next Open, Create
// or Close.
HREGKEY RegistryKey::Open(HREGKEY key, const char* subkey, uint32_t access) {
    Close();
    m_key = OpenRegistryKey(key, subkey, access);
    return m_key.get();
}

HREGKEY RegistryKey::Create(HREGKEY key, const char* subkey, uint32_t access) {
    Close();
    m_key = CreateRegistryKey(key, subkey, access);
    return m_key.get();
}

void RegistryKey::Close() { m_key.reset(); }

}  // namespace orv
