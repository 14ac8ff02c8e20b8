// Windows program files made at test time: a resource script compiled by mingw-w64's windres and
// linked into a DLL by its ld, for 32-bit (PE32) or 64-bit (PE32+) targets; and files of shapes
// those tools do not make, put together here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

inline std::string ToolPrefix(bool is64) {
    return is64 ? "/usr/bin/x86_64-w64-mingw32-" : "/usr/bin/i686-w64-mingw32-";
}

inline bool HavePeTools() {
    return HaveTool(ToolPrefix(true) + "windres") && HaveTool(ToolPrefix(false) + "windres") &&
           HaveTool("/usr/bin/cpp");
}

// Runs a tool; fails the test when it does not exit with 0.
inline void RunOk(const std::vector<std::string>& argv, const std::filesystem::path& folder = {}) {
    SpawnOptions options;
    options.workingFolder = folder;
    options.searchPath = false;
    ASSERT_EQ(RunProcess(argv, options), 0) << argv[0];
}

// Standard output of a tool.
inline std::string CaptureOut(const std::vector<std::string>& argv, int* code = nullptr) {
    int exitCode = -1;
    std::optional<std::string> out = RunProcessCapture(argv, &exitCode);
    if (code) *code = exitCode;
    return out ? *out : std::string();
}

// Builds <name>.dll in the folder from a resource script (UTF-8, which files it names are
// looked up in the folder).
inline std::filesystem::path MakePe(const std::filesystem::path& folder, const std::string& name,
                                    const std::string& script, bool is64) {
    WriteFile(folder / (name + ".rc"), script);
    const std::string pre = ToolPrefix(is64);
    RunOk(
        {pre + "windres", "--preprocessor=/usr/bin/cpp", "-c", "65001", name + ".rc", "-O", "coff", "-o", name + ".o"},
        folder);
    RunOk({pre + "ld", "--dll", "-e", "0", name + ".o", "-o", name + ".dll"}, folder);
    return folder / (name + ".dll");
}

// One resource of a file that BuildResourcePe makes.
struct PeResourceSpec {
    uint16_t type = 0, name = 0;
    std::string data;
    uint16_t language = 1033;
};

// A PE32+ file of headers and one resource section, for shapes that no resource compiler writes
// quickly or at all (65,535 resources, a group icon whose entries all name one image): a type's
// directory lists its resources in the order given, each with its own language directory.
inline std::string BuildResourcePe(const std::vector<PeResourceSpec>& resources) {
    constexpr uint32_t kSectionRva = 0x1000, kHeaders = 0x400;
    std::vector<uint16_t> types;
    std::vector<std::vector<size_t>> ofType;
    for (size_t i = 0; i < resources.size(); ++i) {
        const auto t = std::find(types.begin(), types.end(), resources[i].type);
        if (t == types.end()) {
            types.push_back(resources[i].type);
            ofType.emplace_back();
        }
        ofType[size_t(std::find(types.begin(), types.end(), resources[i].type) - types.begin())].push_back(i);
    }
    // Where each part of the section goes: root, type directories, language directories, data
    // entries, then the data.
    size_t at = 16 + 8 * types.size();
    std::vector<size_t> typeAt, langAt(resources.size()), entryAt(resources.size()), dataAt(resources.size());
    for (const auto& list : ofType) {
        typeAt.push_back(at);
        at += 16 + 8 * list.size();
    }
    for (size_t i = 0; i < resources.size(); ++i) langAt[i] = at, at += 24;
    for (size_t i = 0; i < resources.size(); ++i) entryAt[i] = at, at += 16;
    for (size_t i = 0; i < resources.size(); ++i) dataAt[i] = at, at += (resources[i].data.size() + 3) & ~size_t(3);
    std::string file(kHeaders + ((at + 0x1FF) & ~size_t(0x1FF)), '\0');
    auto put16 = [&file](size_t off, uint32_t v) { file[off] = char(v), file[off + 1] = char(v >> 8); };
    auto put32 = [&](size_t off, uint32_t v) { put16(off, v & 0xFFFF), put16(off + 2, v >> 16); };
    // MZ header, PE signature, COFF header (x86-64, one section, a PE32+ optional header of 240 bytes).
    put16(0, 0x5A4D);
    put32(0x3C, 0x40);
    put32(0x40, 0x00004550);
    put16(0x44, 0x8664);
    put16(0x46, 1);
    put16(0x54, 240);
    const size_t opt = 0x58;
    put16(opt, 0x20B);
    put32(opt + 108, 16);  // data directories
    put32(opt + 112 + 2 * 8, kSectionRva);
    put32(opt + 112 + 2 * 8 + 4, uint32_t(at));
    const size_t section = opt + 240;
    file.replace(section, 5, ".rsrc");
    put32(section + 8, uint32_t(at));
    put32(section + 12, kSectionRva);
    put32(section + 16, uint32_t(file.size() - kHeaders));
    put32(section + 20, kHeaders);
    const size_t r = kHeaders;
    put16(r + 14, uint32_t(types.size()));
    for (size_t k = 0; k < types.size(); ++k) {
        put32(r + 16 + 8 * k, types[k]);
        put32(r + 20 + 8 * k, uint32_t(typeAt[k]) | 0x80000000u);
        put16(r + typeAt[k] + 14, uint32_t(ofType[k].size()));
        for (size_t j = 0; j < ofType[k].size(); ++j) {
            const size_t i = ofType[k][j];
            put32(r + typeAt[k] + 16 + 8 * j, resources[i].name);
            put32(r + typeAt[k] + 20 + 8 * j, uint32_t(langAt[i]) | 0x80000000u);
        }
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        put16(r + langAt[i] + 14, 1);
        put32(r + langAt[i] + 16, resources[i].language);
        put32(r + langAt[i] + 20, uint32_t(entryAt[i]));
        put32(r + entryAt[i], kSectionRva + uint32_t(dataAt[i]));
        put32(r + entryAt[i] + 4, uint32_t(resources[i].data.size()));
        file.replace(r + dataAt[i], resources[i].data.size(), resources[i].data);
    }
    return file;
}

// A PE32+ file whose resource section (at RVA 0x1000) holds `section`'s bytes, padded.
inline std::string PeAroundResourceSection(const std::string& section) {
    constexpr uint32_t kSectionRva = 0x1000, kHeaders = 0x400;
    std::string file(kHeaders + ((section.size() + 0x1FF) & ~size_t(0x1FF)), '\0');
    auto put16 = [&file](size_t off, uint32_t v) { file[off] = char(v), file[off + 1] = char(v >> 8); };
    auto put32 = [&](size_t off, uint32_t v) { put16(off, v & 0xFFFF), put16(off + 2, v >> 16); };
    put16(0, 0x5A4D);
    put32(0x3C, 0x40);
    put32(0x40, 0x00004550);
    put16(0x44, 0x8664);
    put16(0x46, 1);
    put16(0x54, 240);
    const size_t opt = 0x58;
    put16(opt, 0x20B);
    put32(opt + 108, 16);
    put32(opt + 112 + 2 * 8, kSectionRva);
    put32(opt + 112 + 2 * 8 + 4, uint32_t(section.size()));
    const size_t sec = opt + 240;
    file.replace(sec, 5, ".rsrc");
    put32(sec + 8, uint32_t(section.size()));
    put32(sec + 12, kSectionRva);
    put32(sec + 16, uint32_t(file.size() - kHeaders));
    put32(sec + 20, kHeaders);
    file.replace(kHeaders, section.size(), section);
    return file;
}

// A crafted resource tree of the kind that made readers take gigabytes from a few kilobytes:
// `types` named types that all point at one directory of `names` named resources, whose
// language directories are one shared directory (shareLanguages) or one each, all of them
// ending at one 4-byte resource of type data. Every name starts at its own offset inside one
// run of the unit U+7F7F, so each claims 32,639 characters (about 96 KB as UTF-8).
inline std::string HostileResourcePe(uint32_t types, uint32_t names, bool shareLanguages) {
    std::string s;
    auto put16 = [&s](size_t off, uint32_t v) { s[off] = char(v), s[off + 1] = char(v >> 8); };
    auto put32 = [&](size_t off, uint32_t v) { put16(off, v & 0xFFFF), put16(off + 2, v >> 16); };
    const uint32_t root = 0, typeDir = 16 + 8 * types, langs = typeDir + 16 + 8 * names;
    const uint32_t langCount = shareLanguages ? 1 : names;
    const uint32_t entry = langs + 24 * langCount, data = entry + 16, area = data + 4;
    const uint32_t areaUnits = std::max(types, names) + 0x7F7F + 1;
    s.assign(area + 2 * areaUnits, '\0');
    for (uint32_t u = 0; u < areaUnits; ++u) put16(area + 2 * u, 0x7F7F);
    put16(root + 12, types);
    for (uint32_t t = 0; t < types; ++t) {
        put32(root + 16 + 8 * t, 0x80000000u | (area + 2 * t));
        put32(root + 20 + 8 * t, 0x80000000u | typeDir);
    }
    put16(typeDir + 12, names);
    for (uint32_t n = 0; n < names; ++n) {
        put32(typeDir + 16 + 8 * n, 0x80000000u | (area + 2 * n));
        put32(typeDir + 20 + 8 * n, 0x80000000u | (langs + 24 * (shareLanguages ? 0 : n)));
    }
    for (uint32_t l = 0; l < langCount; ++l) {
        put16(langs + 24 * l + 14, 1);
        put32(langs + 24 * l + 16, 1033);
        put32(langs + 24 * l + 20, entry);
    }
    put32(entry, 0x1000 + data);
    put32(entry + 4, 4);
    return PeAroundResourceSection(s);
}

// A group icon's directory (RT_GROUP_ICON data) whose entries say 32 x 32 at 32 bits and name
// the icons `ids`, in order.
inline std::string IconGroupDirectory(const std::vector<uint16_t>& ids) {
    std::string out{0, 0, 1, 0, char(ids.size()), char(ids.size() >> 8)};
    for (uint16_t id : ids) out += std::string{32, 32, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, char(id), char(id >> 8)};
    return out;
}

}  // namespace orv::test
