// The settings store that stands in for the registry: one INI-style file per profile.
//
// File layout (UTF-8, one entry a line):
//   [Section\Subsection]        a registry key path, its parts joined by '\'
//   name=int:123                typed values: int:, str:, list:, hex:
//   name=str:text
//   name=list:one,two           items of a string list, separated by ','
//   name=hex:0a1bff             binary bytes
// Key names and section parts escape '%', '=', '[', ']', '\', '/' and control bytes as %XX;
// string values escape '%' and control bytes (and ',' inside a list). Sections and keys
// compare case-insensitively, like the registry. Numbers are written in the C locale.
//
// A damaged file never stops the program: lines that do not parse are skipped, and a value
// of the wrong type or out of range reads as absent, so the caller's default holds.
// Every write saves the whole file atomically (temporary file, flush, rename), unless a
// Batch is open, which saves once when it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class Profile {
public:
    // A store kept only in memory (tests): nothing is read or written.
    Profile();
    // A store backed by a file: it is read now if it exists; writes save it.
    explicit Profile(std::filesystem::path file);
    ~Profile();

    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::filesystem::path& File() const { return file_; }

    // Reads. A missing value, or one that cannot be read as the asked type, gives the default.
    int GetInt(std::string_view section, std::string_view key, int def) const;
    int64_t GetInt64(std::string_view section, std::string_view key, int64_t def) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    std::optional<std::vector<uint8_t>> GetBinary(std::string_view section, std::string_view key) const;
    std::optional<std::vector<std::string>> GetStringList(std::string_view section, std::string_view key) const;
    bool HasValue(std::string_view section, std::string_view key) const;
    // The stored type of a value, for layers that check types (a registry DWORD read of a
    // string fails). A value written without a type prefix counts as a string.
    enum class ValueKind { None, Int, String, List, Binary };
    ValueKind KindOf(std::string_view section, std::string_view key) const;

    // Writes. They answer false when the file could not be saved (the value is kept in memory).
    bool WriteInt(std::string_view section, std::string_view key, int64_t value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteBinary(std::string_view section, std::string_view key, const void* data, size_t size);
    bool WriteStringList(std::string_view section, std::string_view key, const std::vector<std::string>& items);
    bool DeleteValue(std::string_view section, std::string_view key);
    // Removes a section and, like deleting a registry key, every subsection below it.
    bool DeleteSection(std::string_view section);

    // Enumeration, in file order.
    std::vector<std::string> ValueNames(std::string_view section) const;
    // Names of the direct subsections of a section ("" lists the top level).
    std::vector<std::string> SubSections(std::string_view section) const;
    bool HasSection(std::string_view section) const;

    // Saves now (atomic). False on failure (with the reason in *error); the file on disk is then
    // unchanged. A file without its owner's write permission is refused, not replaced.
    bool Save(std::string* error = nullptr);
    // Re-reads the file, dropping what is in memory.
    void Reload();

    // Defers saving until the outermost Batch ends.
    class Batch {
    public:
        explicit Batch(Profile& p);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Profile& p_;
    };

    // The whole store as file text (what Save writes).
    std::string Serialize() const;
    // Replaces the content with what the text holds (what the constructor reads).
    void Parse(std::string_view text);

private:
    struct Value {
        std::string name;  // as first written
        std::string raw;   // the text after '=', still escaped and with its type prefix
    };
    struct Section {
        std::string name;  // as first written
        std::vector<Value> values;
    };

    const Value* FindValue(std::string_view section, std::string_view key) const;
    bool SetRaw(std::string_view section, std::string_view key, std::string raw);
    std::string SerializeLocked() const;
    bool SaveLocked(std::string* error = nullptr);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<Section> sections_;
    int batchDepth_ = 0;
    bool dirty_ = false;
};

// Escaping used in the file, exposed for tests and for other stores of the same kind.
std::string EscapeProfileName(std::string_view name);
std::string UnescapeProfileName(std::string_view text);

// The program's profile: installed once at start-up ("Orvella.ini" in SettingsFolder()),
// or an in-memory one for tests. Until one is installed, an in-memory store answers.
Profile& AppProfile();
void SetAppProfile(std::unique_ptr<Profile> profile);
// Opens SettingsFolder()/<name> and installs it as the program's profile.
Profile& OpenAppProfile(std::string_view fileName);

}  // namespace plat
