// The editor's settings layer: typed values and keys in the shape of registry access, stored in
// the program's profile (plat::Profile). A key path such as
// "Software\Kestrane\Orvella\9\syntax preview" becomes the profile section "9\syntax preview":
// the product key is the profile itself. Types map onto the profile's typed values: REG_DWORD
// int, REG_SZ (and the expand and link kinds) string, REG_BINARY hex, REG_MULTI_SZ string list.
// Value names are escaped by the profile (full paths used as names keep their "/").
//
// Every function reports success as a bool and never shows a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Profile;
}

namespace orv {

enum RegistryType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
};

enum RegistryAccessRights : uint32_t {
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_READ_WRITE = 0x2001F,
};

// One value of any type, in memory. For text types the block holds the stored bytes with their
// terminators (a REG_MULTI_SZ: each text terminated, then one more terminator).
struct RegistryValue {
    uint32_t type = REG_NONE;
    uint32_t number = 0;
    std::vector<uint8_t> data;

    uint32_t Size() const { return type == REG_DWORD ? 4u : static_cast<uint32_t>(data.size()); }
};

bool IsRegistryTextType(uint32_t type);
bool IsRegistryBlockType(uint32_t type);

void InitRegistryValue(RegistryValue& v);
void ReleaseRegistryValue(RegistryValue& v);
bool RegistryValueToNumber(const RegistryValue& v, uint32_t& number);
bool RegistryValueToBinaryBuffer(const RegistryValue& v, void* buffer, size_t bufferSize);
bool RegistryValueToNewBinary(const RegistryValue& v, std::vector<uint8_t>& out);
bool RegistryValueToNewString(const RegistryValue& v, std::string& out, size_t* length = nullptr);
bool RegistryValueToStringBuffer(const RegistryValue& v, char* buffer, size_t bufferSize);
bool RegistryValueToCString(const RegistryValue& v, std::string& out);
bool RegistryValueToStringPointers(const RegistryValue& v, std::vector<std::string>& out, size_t capacity);
bool RegistryValueToCStringArray(const RegistryValue& v, std::vector<std::string>& out);
void NumberToRegistryValue(RegistryValue& v, uint32_t number);
bool BinaryToRegistryValue(RegistryValue& v, const void* bytes, size_t size);
void StringToRegistryValue(RegistryValue& v, std::string_view text);
void StringPointersToRegistryValue(RegistryValue& v, const char* const* texts, size_t count);
void CStringArrayToRegistryValue(RegistryValue& v, const std::vector<std::string>& texts);

// An open key. Obtain the root from RegistryRoot; open and create return owning handles that
// close the key when they go (closing a root does nothing: its RegistryRoot owns it).
struct RegistryKeyHandle;
using HREGKEY = RegistryKeyHandle*;
void CloseRegistryKey(HREGKEY key);
struct RegistryKeyCloser {
    void operator()(HREGKEY key) const { CloseRegistryKey(key); }
};
using UniqueRegistryKey = std::unique_ptr<RegistryKeyHandle, RegistryKeyCloser>;

// The "current user" root over one profile. `productKey` is the key path that is the profile
// itself; keys below it become sections, any other path is kept whole.
class RegistryRoot {
public:
    explicit RegistryRoot(plat::Profile& profile, std::string productKey = "Software\\Kestrane\\Orvella");
    ~RegistryRoot();
    RegistryRoot(const RegistryRoot&) = delete;
    RegistryRoot& operator=(const RegistryRoot&) = delete;
    HREGKEY Key() const { return m_root.get(); }

private:
    std::unique_ptr<RegistryKeyHandle> m_root;
};

UniqueRegistryKey OpenRegistryKey(HREGKEY key, const char* subkey, uint32_t access);
UniqueRegistryKey CreateRegistryKey(HREGKEY key, const char* subkey, uint32_t access);
// The profile section a key stands for (tests and diagnostics), and the profile itself (to
// batch many writes into one save with plat::Profile::Batch).
std::string RegistryKeySection(HREGKEY key);
plat::Profile* RegistryKeyProfile(HREGKEY key);

bool LoadRegistryValue(HREGKEY root, const char* subkey, const char* name, RegistryValue& v);
bool LoadRegistryNumber(HREGKEY root, const char* subkey, const char* name, uint32_t& number);
bool LoadRegistryBinaryBuffer(HREGKEY root, const char* subkey, const char* name, void* buffer, size_t bufferSize);
bool LoadRegistryNewBinary(HREGKEY root, const char* subkey, const char* name, std::vector<uint8_t>& out);
bool LoadRegistryStringBuffer(HREGKEY root, const char* subkey, const char* name, char* buffer, size_t bufferSize);
bool LoadRegistryNewString(HREGKEY root, const char* subkey, const char* name, std::string& out,
                           size_t* size = nullptr);
bool LoadRegistryCString(HREGKEY root, const char* subkey, const char* name, std::string& out);
bool LoadRegistryStringPointers(HREGKEY root, const char* subkey, const char* name, std::vector<std::string>& out,
                                size_t capacity);
bool LoadRegistryCStringArray(HREGKEY root, const char* subkey, const char* name, std::vector<std::string>& out);

bool SaveRegistryValue(HREGKEY root, const char* subkey, const char* name, const RegistryValue& v);
bool SaveRegistryNumber(HREGKEY root, const char* subkey, const char* name, uint32_t number);
bool SaveRegistryBinary(HREGKEY root, const char* subkey, const char* name, const void* bytes, size_t size);
bool SaveRegistryString(HREGKEY root, const char* subkey, const char* name, std::string_view text);
bool SaveRegistryStringPointers(HREGKEY root, const char* subkey, const char* name, const char* const* texts,
                                size_t count);
bool SaveRegistryCStringArray(HREGKEY root, const char* subkey, const char* name,
                              const std::vector<std::string>& texts);

bool DeleteRegistrySubkeys(HREGKEY key);
// With a value name: deletes that value; without one: the subkey's subkeys, then the subkey.
bool DeleteRegistryEntry(HREGKEY root, const char* subkey, const char* name);
bool QueryRegistryKeyCounts(HREGKEY root, const char* subkey, uint32_t& subkeys, uint32_t& values);

// A scan over the values of one key (one object per scan; the name stays valid until the next call).
class RegistryValueScan {
public:
    bool First(HREGKEY key, std::string& name, RegistryValue& v);
    bool Next(HREGKEY key, std::string& name, RegistryValue& v);
    void End();

private:
    std::vector<std::string> m_names;
    size_t m_index = 0;
};

// One open key as an object: the same operations relative to it.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HREGKEY Open(HREGKEY key, const char* subkey, uint32_t access);
    HREGKEY Create(HREGKEY key, const char* subkey, uint32_t access);
    void Close();
    HREGKEY Handle() const { return m_key.get(); }
    explicit operator bool() const { return m_key != nullptr; }

    bool LoadValue(const char* name, RegistryValue& v, const char* subkey = nullptr) const {
        return LoadRegistryValue(m_key.get(), subkey, name, v);
    }
    bool LoadNumber(const char* name, uint32_t& n, const char* subkey = nullptr) const {
        return LoadRegistryNumber(m_key.get(), subkey, name, n);
    }
    bool LoadBinaryBuffer(const char* name, void* buf, size_t size, const char* subkey = nullptr) const {
        return LoadRegistryBinaryBuffer(m_key.get(), subkey, name, buf, size);
    }
    bool LoadNewBinary(const char* name, std::vector<uint8_t>& out, const char* subkey = nullptr) const {
        return LoadRegistryNewBinary(m_key.get(), subkey, name, out);
    }
    bool LoadStringBuffer(const char* name, char* buf, size_t size, const char* subkey = nullptr) const {
        return LoadRegistryStringBuffer(m_key.get(), subkey, name, buf, size);
    }
    bool LoadCString(const char* name, std::string& out, const char* subkey = nullptr) const {
        return LoadRegistryCString(m_key.get(), subkey, name, out);
    }
    bool LoadCStringArray(const char* name, std::vector<std::string>& out, const char* subkey = nullptr) const {
        return LoadRegistryCStringArray(m_key.get(), subkey, name, out);
    }
    bool SaveValue(const char* name, const RegistryValue& v, const char* subkey = nullptr) const {
        return SaveRegistryValue(m_key.get(), subkey, name, v);
    }
    bool SaveNumber(const char* name, uint32_t n, const char* subkey = nullptr) const {
        return SaveRegistryNumber(m_key.get(), subkey, name, n);
    }
    bool SaveBinary(const char* name, const void* bytes, size_t size, const char* subkey = nullptr) const {
        return SaveRegistryBinary(m_key.get(), subkey, name, bytes, size);
    }
    bool SaveString(const char* name, std::string_view text, const char* subkey = nullptr) const {
        return SaveRegistryString(m_key.get(), subkey, name, text);
    }
    bool SaveCStringArray(const char* name, const std::vector<std::string>& texts, const char* subkey = nullptr) const {
        return SaveRegistryCStringArray(m_key.get(), subkey, name, texts);
    }
    bool DeleteEntry(const char* subkey, const char* name) const {
        return DeleteRegistryEntry(m_key.get(), subkey, name);
    }
    bool QueryCounts(uint32_t& subkeys, uint32_t& values, const char* subkey = nullptr) const {
        return QueryRegistryKeyCounts(m_key.get(), subkey, subkeys, values);
    }
    bool DeleteSubkeys() const { return DeleteRegistrySubkeys(m_key.get()); }
    bool FirstValue(std::string& name, RegistryValue& v) { return m_scan.First(m_key.get(), name, v); }
    bool NextValue(std::string& name, RegistryValue& v) { return m_scan.Next(m_key.get(), name, v); }
    void EndValueScan() { m_scan.End(); }

private:
    UniqueRegistryKey m_key;
    RegistryValueScan m_scan;
};

}  // namespace orv
