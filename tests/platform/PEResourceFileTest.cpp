// The resource viewer's directory reader over DLLs linked by mingw-w64 at test time (PE32 and
// PE32+), compared with wrestool's listing and extraction, and over damaged, truncated and
// odd files: each must end in a clean answer, never a read outside what was read (the sanitizer
// build checks that) and never a fault of the process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "platform/pe/PEResourceFile.h"
#include "tests/platform/ResViewFixtures.h"

using namespace plat::pe;
using orv::test::CaptureOut;

namespace {

std::vector<uint8_t> FileBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every resource of the four types, walked as the viewer walks them: "type name size".
std::vector<std::string> Walk(const PEResourceFile& file) {
    std::vector<std::string> out;
    for (uint16_t type : {kResIcon, kResBitmap, kResCursor, kResDialog}) {
        std::unique_ptr<ResourceDirectory> dir = file.FindSubdirectoryById(type);
        if (!dir) continue;
        for (auto item = dir->GetNextResourceItem(nullptr); item; item = dir->GetNextResourceItem(std::move(item))) {
            const std::string name = item->IsNamed() ? item->Name().value_or("?") : std::to_string(item->Id());
            out.push_back(std::to_string(type) + " " + name + " " + std::to_string(item->Data().size()));
        }
    }
    return out;
}

class PEResourceFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!orv::test::HaveResViewTools()) ORV_SKIP_MISSING() << "mingw-w64 binutils, icoutils or ImageMagick missing";
        dll_ = orv::test::MakeResViewDll(dir_.Path(), GetParam());
    }
    // A copy of the DLL changed by a pefile expression list run on `pe` (python), as "name".
    std::filesystem::path Patched(const std::string& name, const std::string& code) {
        const std::filesystem::path out = dir_.Path() / name;
        int exitCode = -1;
        CaptureOut({"/usr/bin/python3", "-c",
                    "import pefile,sys\npe=pefile.PE(sys.argv[1])\n" + code + "\npe.write(sys.argv[2])\n",
                    dll_.string(), out.string()},
                   &exitCode);
        EXPECT_EQ(exitCode, 0) << code;
        return out;
    }
    orv::test::ScratchDir dir_;
    std::filesystem::path dll_;
};

// The four types in the viewer's order, their names in directory order, each with the size of
// its first language, as wrestool lists them.
TEST_P(PEResourceFileTest, WalkEqualsWrestoolListing) {
    PEResourceFile file(dll_);
    ASSERT_TRUE(file.HasResources());
    EXPECT_EQ(file.Is64(), GetParam());
    // "--type=3 --name=1 --language=1033 [type=icon offset=0x... size=176]"
    std::map<int, std::vector<std::string>> byType;
    std::istringstream listing(CaptureOut({"/usr/bin/wrestool", "-l", dll_.string()}));
    std::string lastKey;
    for (std::string line; std::getline(listing, line);) {
        const size_t t = line.find("--type=") + 7, n = line.find("--name=") + 7, l = line.find(" --language");
        const int type = std::stoi(line.substr(t));
        std::string name = line.substr(n, l - n);
        if (name.front() == '\'') name = name.substr(1, name.size() - 2);
        const size_t size = line.find("size=") + 5;
        const std::string key = std::to_string(type) + " " + name;
        if (key == lastKey) continue;  // a further language of the same resource
        lastKey = key;
        byType[type].push_back(key + " " + line.substr(size, line.find(']') - size));
    }
    std::vector<std::string> expected;
    for (int type : {3, 2, 1, 5}) expected.insert(expected.end(), byType[type].begin(), byType[type].end());
    EXPECT_EQ(Walk(file), expected);
    // python3-pefile's reading of the same directory, first languages only.
    std::istringstream pefile(CaptureOut(
        {"/usr/bin/python3", "-c",
         "import pefile,sys\npe=pefile.PE(sys.argv[1])\nd={t.id:t for t in pe.DIRECTORY_ENTRY_RESOURCE.entries}\n"
         "for t in (3,2,1,5):\n for e in d[t].directory.entries:\n"
         "  print(t, str(e.name) if e.name else e.id, e.directory.entries[0].data.struct.Size)",
         dll_.string()}));
    std::vector<std::string> pefileWalk;
    for (std::string line; std::getline(pefile, line);) pefileWalk.push_back(line);
    EXPECT_EQ(Walk(file), pefileWalk);
}

TEST_P(PEResourceFileTest, FindsByIdAndExactName) {
    PEResourceFile file(dll_);
    std::unique_ptr<ResourceDirectory> dialogs = file.FindSubdirectoryById(kResDialog);
    ASSERT_TRUE(dialogs);
    EXPECT_TRUE(dialogs->FindItemByName("ABOUTBOX"));
    EXPECT_FALSE(dialogs->FindItemByName("aboutbox"));  // names compare with their case
    EXPECT_FALSE(dialogs->FindItemByName(""));
    EXPECT_TRUE(dialogs->FindItemById(100));
    EXPECT_FALSE(dialogs->FindItemById(999));
    EXPECT_FALSE(file.FindSubdirectoryById(7));  // no string tables here
    // The bytes handed out are the ones wrestool extracts, of the language listed first.
    std::unique_ptr<ResourceDirectory> bitmaps = file.FindSubdirectoryById(kResBitmap);
    ASSERT_TRUE(bitmaps);
    std::unique_ptr<ResourceItem> twoLanguages = bitmaps->FindItemById(24);
    ASSERT_TRUE(twoLanguages);
    const std::string german =
        CaptureOut({"/usr/bin/wrestool", "-x", "--raw", "-t", "2", "-n", "24", "-L", "1031", dll_.string()});
    ASSERT_FALSE(german.empty());
    EXPECT_EQ(std::string(twoLanguages->Data().begin(), twoLanguages->Data().end()), german);
}

// A program file cut or rewritten while shown: what was read stays, what was not is absent and
// the reader says the file changed; nothing faults.
TEST_P(PEResourceFileTest, FileCutWhileShown) {
    // The cursor's data moved into the code section, which is read only when it is asked for.
    const std::filesystem::path moved = Patched("moved.dll",
                                                "x=[s for s in pe.sections if s.Name.rstrip(b'\\0')==b'.text'][0]\n"
                                                "t=[e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id==1][0]\n"
                                                "d=t.directory.entries[0].directory.entries[0].data.struct\n"
                                                "d.OffsetToData=x.VirtualAddress\nd.Size=16");
    {
        PEResourceFile whole(moved);
        std::unique_ptr<ResourceItem> cursor = whole.FindSubdirectoryById(kResCursor)->GetNextResourceItem(nullptr);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->Data().size(), 16u);
        EXPECT_FALSE(whole.Changed());
    }
    PEResourceFile file(moved);
    ASSERT_TRUE(file.HasResources());
    ASSERT_EQ(truncate(moved.c_str(), 1024), 0);
    std::unique_ptr<ResourceItem> icon = file.FindSubdirectoryById(kResIcon)->FindItemById(1);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->Data().empty());  // the resource section was read at opening
    std::unique_ptr<ResourceItem> cursor = file.FindSubdirectoryById(kResCursor)->GetNextResourceItem(nullptr);
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->Data().empty());
    EXPECT_TRUE(file.Changed());
    Walk(file);
}

// Damaged directories: each case opens without a fault and gives a clean answer.
TEST_P(PEResourceFileTest, DamagedDirectories) {
    struct Case {
        const char* name;
        const char* code;
        bool resources;
    };
    const Case cases[] = {
        {"rva in no section", "pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress=0x7FFFF000", false},
        {"optional header magic unknown", "pe.OPTIONAL_HEADER.Magic=0x107", false},
        {"relocation offset below 0x40", "pe.DOS_HEADER.e_lfarlc=0", false},
        {"data size of 4 GB",
         "t=[e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id==2][0]\n"
         "t.directory.entries[0].directory.entries[0].data.struct.Size=0xFFFFFFFF",
         true},
        {"name pointing at itself",
         "t=[e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id==5][0]\n"
         "e=t.directory.entries[0]\ne.struct.Name=0x80000000|(e.struct.get_file_offset()-"
         "pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress))",
         true},
        {"language entry pointing at a directory",
         "t=[e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id==3][0]\n"
         "l=t.directory.entries[0].directory.entries[0]\nl.struct.OffsetToData|=0x80000000",
         true},
        {"counts of 65535 entries",
         "t=[e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id==2][0]\n"
         "t.directory.struct.NumberOfNamedEntries=65535\nt.directory.struct.NumberOfIdEntries=65535",
         true},
        {"subdirectory offset past the end",
         "t=[e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id==1][0]\nt.struct.OffsetToData=0xFFFFFFF0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PEResourceFile file(Patched("damaged.dll", c.code));
        EXPECT_EQ(file.HasResources(), c.resources);
        Walk(file);
    }
    // The data of 4 GB is absent; the self-pointing name reads as whatever its bytes hold.
    PEResourceFile huge(Patched("huge.dll", cases[3].code));
    std::unique_ptr<ResourceItem> first = huge.FindSubdirectoryById(kResBitmap)->GetNextResourceItem(nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Data().empty());
    // A language entry pointing to a directory: that icon is absent, the others stay.
    PEResourceFile lang(Patched("lang.dll", cases[5].code));
    std::unique_ptr<ResourceDirectory> icons = lang.FindSubdirectoryById(kResIcon);
    ASSERT_TRUE(icons);
    std::unique_ptr<ResourceItem> next = icons->GetNextResourceItem(nullptr);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Index(), 1);
}

// Every cut of the file at a multiple of 64 bytes, and every 64th byte turned to 0xFF.
TEST_P(PEResourceFileTest, CutAndSpoiledCopiesNeverFault) {
    const std::string bytes = orv::test::ReadFile(dll_);
    for (size_t cut = 0; cut < bytes.size(); cut += 64) {
        PEResourceFile file(FileBytes(bytes.substr(0, cut)));
        Walk(file);
    }
    for (size_t at = 0; at < bytes.size(); at += 64) {
        std::string spoiled = bytes;
        spoiled[at] = char(0xFF);
        spoiled[at + 1 < spoiled.size() ? at + 1 : at] = char(0x7F);
        PEResourceFile file(FileBytes(spoiled));
        Walk(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, PEResourceFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PE32plus" : "PE32"; });

// Files that are no program files open as an empty root.
TEST(PEResourceFileInputs, NotProgramFilesGiveAnEmptyRoot) {
    orv::test::ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string lfanewPastEnd(64, '\0');
    lfanewPastEnd[0] = 'M', lfanewPastEnd[1] = 'Z', lfanewPastEnd[0x18] = 0x40, lfanewPastEnd[0x3C] = char(0xF0);
    const Case cases[] = {
        {"text.exe", "This is a text file, named like a program.\n"},
        {"mz.exe", "MZ"},
        {"lfanew.exe", lfanewPastEnd},
        {"empty.dll", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::test::WriteFile(dir.Path() / c.name, c.bytes);
        PEResourceFile file(dir.Path() / c.name);
        EXPECT_FALSE(file.HasResources());
        EXPECT_EQ(file.EntryCount(), 0u);
        EXPECT_FALSE(file.FindSubdirectoryById(kResIcon));
    }
    // A FIFO named .dll: the open does not wait for a writer.
    const std::filesystem::path fifo = dir.Path() / "pipe.dll";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PEResourceFile pipe(fifo);
    EXPECT_FALSE(pipe.HasResources());
    PEResourceFile missing(dir.Path() / "none.dll");
    EXPECT_FALSE(missing.HasResources());
}

TEST(PEResourceFileInputs, CopyResourceNameKeepsWholeCharacters) {
    // "Ab€" in UTF-16 with its count; a buffer of 3 keeps two characters and the end.
    const std::vector<uint8_t> name = {3, 0, 'A', 0, 'b', 0, 0xAC, 0x20};
    EXPECT_EQ(CopyResourceName(name, 256), "Ab\xE2\x82\xAC");
    EXPECT_EQ(CopyResourceName(name, 3), "Ab");
    EXPECT_EQ(CopyResourceName(name, 0), "");
    // A count beyond the bytes stops at the bytes.
    const std::vector<uint8_t> cut = {9, 0, 'Z', 0};
    EXPECT_EQ(CopyResourceName(cut, 256), "Z");
}

}  // namespace
