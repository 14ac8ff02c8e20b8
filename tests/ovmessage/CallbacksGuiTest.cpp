// The ZIP engine's message callbacks as boxes: owner, caption, buttons and answers, a callback
// on a worker thread, and the engine itself reporting a damaged archive, a wrong decryption
// code and a full disk with exactly one box each.
#include <sys/mount.h>
#include <unistd.h>
#include <wx/frame.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "archives/ZipEngine.h"
#include "ovmessage/OVMessage.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

using namespace orv::ovmessage::test;
namespace fs = std::filesystem;

// The tests call the exported message callbacks, first directly and then through the unzip engine,
// and check the button number that comes back as well as the box that was asked for. A BoxHook
// stands in for the user: its answer is set before the call and each box ends up in its seen list.
// CallbackTest supplies the frame that serves as owner, and EngineTest builds on it with real
// archives made by the zip tool. A hook has to exist before anything can raise a box, and seen is
// cleared between the steps of one test so that counts start again from zero.
struct CallbackTest : testing::Test {
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "owner");
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy() on a top-level window only queues the deletion for the event loop, so Settle()
        // follows it before the next test makes its own frame.
        Settle();
    }
    wxFrame* frame = nullptr;
};

TEST_F(CallbackTest, BoxesCarryTheTextOwnerAndButtonsAndAnswerTheButton) {
    BoxHook boxes;
    archives::ZipEngineOperation op;
    op.owner = frame;
    op.currentFile = "/tmp/a.zip";
    boxes.answer = wxID_CANCEL;
    // Type 0 with 3 and 5 asks for disk 3; the 5 does not appear in the text. The hook's
    // wxID_CANCEL comes back as 2, the IDCANCEL number.
    EXPECT_EQ(MessageDisplayAdd(0, 0x31, 3, 5, 0, 0, &op), 2);  // MB_OKCANCEL | MB_ICONEXCLAMATION
    boxes.answer = wxID_YES;
    EXPECT_EQ(MessageDisplayExtract(2, 0x4, 0, 0, 0, 0, &op), 6);  // MB_YESNO
    boxes.answer = wxID_NO;
    EXPECT_EQ(MessageDisplayExtract(3, 0x3, 0, 0, 0, 0, &op), 7);  // MB_YESNOCANCEL
    boxes.answer = wxID_OK;
    // The hook answers wxID_OK and the callback returns 4, so in a box with Retry and Cancel the
    // OK id stands for Retry. The 1 after the style picks "wiped" instead of "formatted" for type
    // 7.
    EXPECT_EQ(MessageDisplayAdd(7, 0x5, 1, 0, 0, 0, &op), 4);  // MB_RETRYCANCEL: Retry
    ASSERT_EQ(boxes.seen.size(), 4u);
    EXPECT_EQ(boxes.seen[0].text, "Please insert disk 3");
    EXPECT_EQ(boxes.seen[0].caption, "Orvo Browser");
    EXPECT_EQ(boxes.seen[0].parent, frame);
    EXPECT_TRUE(boxes.seen[0].style & wxICON_WARNING);
    EXPECT_TRUE(boxes.seen[0].style & wxCANCEL);
    EXPECT_EQ(boxes.seen[1].text, "The file '/tmp/a.zip' could not be opened");
    EXPECT_TRUE(boxes.seen[1].style & wxYES_NO);
    // Style 0x4 must not gain a Cancel button, which is what separates it from the 0x3 box that
    // follows.
    EXPECT_FALSE(boxes.seen[1].style & wxCANCEL);
    EXPECT_EQ(boxes.seen[3].text, "The disk could not be wiped");

    // No owner; silent types; the disk-only callback.
    boxes.seen.clear();
    op.owner = nullptr;
    EXPECT_EQ(MessageDisplayAdd(10, 0, 0, 0, 0, 0, &op), 1);
    EXPECT_EQ(boxes.seen.at(0).parent, nullptr);
    // These types answer without a box: 8 gives Yes (6) for extraction, 14 and 0xFFFFFFFF give 1
    // and accept a null operation. The count below stays at the one box that type 10 raised.
    EXPECT_EQ(MessageDisplayExtract(8, 0, 0, 0, 0, 0, &op), 6);
    EXPECT_EQ(MessageDisplayExtract(14, 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(MessageDisplayAdd(0xFFFFFFFF, 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(MessageDisplayFIZI(0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(boxes.seen.size(), 1u);
    boxes.answer = wxID_CANCEL;
    // This callback takes the type as its second argument, so 10 is the type here and the call
    // above passed type 0.
    EXPECT_EQ(MessageDisplayFIZI(0, 10, 0, 0, 0, 0, 0), 2);
    ASSERT_EQ(boxes.seen.size(), 2u);
    // Comparing with the whole mask demands both buttons; a plain & would pass with either one.
    EXPECT_TRUE((boxes.seen[1].style & (wxOK | wxCANCEL)) == (wxOK | wxCANCEL));
    EXPECT_EQ(boxes.seen[1].text, "The inserted disk is not the first disk, please insert the first disk");
}

TEST_F(CallbackTest, AWorkerWaitsForTheBoxOnTheUiThread) {
    BoxHook boxes;
    boxes.answer = wxID_OK;
    // No button has the number -1, so it marks that the worker has no answer yet.
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        archives::ZipEngineOperation op;
        answer = MessageDisplayExtract(1, 0x1, 2, 3, 0, 0, &op);
    });
    // The box runs on this thread while the worker is blocked in the callback. Joining before
    // pumping would leave each thread waiting for the other.
    EXPECT_TRUE(PumpUntil([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_TRUE(boxes.seen[0].onUiThread);
    EXPECT_EQ(boxes.seen[0].text, "Please insert disk 2 of 3");
}

struct EngineTest : CallbackTest {
    void SetUp() override {
        // The frame is made before a possible skip because TearDown runs after a skipped SetUp too
        // and destroys it.
        CallbackTest::SetUp();
        if (!orv::test::HaveTool("/usr/bin/zip")) ORV_SKIP_MISSING() << "zip missing";
    }
    // A file of incompressible bytes.
    void MakeFile(const fs::path& p, size_t size) {
        // The fixed seed gives the same bytes on each run, and two files of equal size get equal
        // contents.
        std::mt19937 rng(7);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = char(rng());
        orv::test::WriteFile(p, bytes);
    }
    // Returns the tool's exit code, 0 on success. The -j option drops directory names, so entries
    // unpack straight into the destination folder.
    int Zip(std::vector<std::string> args) {
        std::vector<std::string> argv{"/usr/bin/zip", "-q", "-j"};
        argv.insert(argv.end(), args.begin(), args.end());
        return orv::RunProcess(argv);
    }
    // Runs one extraction of the whole archive and returns the engine's code, 0 on success. The
    // record is initialised before the fields are set, and decryption stays off when the code is
    // empty. The callback and the owner frame go in with the record, which is how an engine error
    // ends up as a box over the frame.
    int Extract(const fs::path& zip, const fs::path& dest, const std::string& code = {}) {
        archives::UnzipCommandRecord r;
        archives::InitUnzipCommand(r);
        r.function = archives::kUnzipExtract;
        r.zipFile = zip.string();
        r.fileSpec = "*.*";
        r.destination = dest.string();
        r.overwrite = 1;
        r.noPrompt = 1;
        if (!code.empty()) {
            r.decrypt = 1;
            r.decryptCode = code;
        }
        r.messageCallback = MessageDisplayExtract;
        r.operation.owner = frame;
        return archives::dunzipS(r);
    }
    orv::test::ScratchDir dir;
};

TEST_F(EngineTest, DamagedArchiveAndWrongCodeShowOneBoxEach) {
    MakeFile(dir / "a.bin", 200000);
    MakeFile(dir / "b.bin", 1000);
    ASSERT_EQ(Zip({(dir / "ok.zip").string(), (dir / "a.bin").string(), (dir / "b.bin").string()}), 0);
    auto size = fs::file_size(dir / "ok.zip");
    fs::copy_file(dir / "ok.zip", dir / "cut.zip");
    // a.bin's 200000 random bytes make up nearly all of the archive, so half its size falls inside
    // that data. The cut also loses the central directory, which a ZIP file keeps at its end.
    fs::resize_file(dir / "cut.zip", size / 2);
    ASSERT_EQ(Zip({"-P", "secret", (dir / "locked.zip").string(), (dir / "a.bin").string(), (dir / "b.bin").string()}),
              0);
    BoxHook boxes;
    EXPECT_NE(Extract(dir / "cut.zip", dir / "out1"), 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "The archive is damaged, no more files may be extracted from it.");
    EXPECT_EQ(boxes.seen[0].parent, frame);

    boxes.seen.clear();
    EXPECT_NE(Extract(dir / "locked.zip", dir / "out2", "wrong"), 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    // A wrong code passes the one-byte check once in 256 and then fails the data's check.
    const std::string skipped = "Some files were skipped because no decryption code was provided or it was incorrect.";
    if (boxes.seen[0].text != skipped)
        EXPECT_EQ(boxes.seen[0].text, "The archive is damaged, no more files may be extracted from it.");

    boxes.seen.clear();
    // The same archive opens with the right code and shows nothing, so the failure above came from
    // the code and not from the archive.
    EXPECT_EQ(Extract(dir / "locked.zip", dir / "out3", "secret"), 0);
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(EngineTest, AFullDiskShowsOneBox) {
    if (geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "mounting a small tmpfs needs root";
    fs::create_directory(dir / "small");
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
        ORV_SKIP_FOR_THIS_USER() << "tmpfs cannot be mounted here";
    // Each file is far larger than the 64k file system and its random bytes do not shrink, so
    // neither can fit. Two of them would give a second box the chance to appear.
    MakeFile(dir / "big.bin", 400000);
    MakeFile(dir / "more.bin", 400000);
    ASSERT_EQ(Zip({(dir / "big.zip").string(), (dir / "big.bin").string(), (dir / "more.bin").string()}), 0);
    BoxHook boxes;
    // The result is kept and the mount undone before anything is checked, because a failing ASSERT
    // leaves the test at once and the file system would stay mounted inside the scratch folder.
    int rc = Extract(dir / "big.zip", dir / "small");
    ::umount((dir / "small").c_str());
    EXPECT_EQ(rc, archives::kUnzipDiskFull);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "No more files can be extracted because the disk is full.");
}

}  // namespace
}  // namespace orv::ovmessage
