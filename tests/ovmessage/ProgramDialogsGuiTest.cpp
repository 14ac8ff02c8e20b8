// The program's replace questions and an extraction's failures reaching the user through the
// library's dialogs: Confirm File Replace answering an extraction run on a worker (one dialog
// for "all" answers) and the engine's failure box shown once, never twice.
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "archives/UnzipRun.h"
#include "archives/ZipEngine.h"
#include "common/gui/WxNotifier.h"
#include "ovmessage/ProgramDialogs.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

using namespace orv::ovmessage::test;
namespace fs = std::filesystem;

// Presses `button` in every Confirm File Replace dialog that opens, and notes its lines.
class ConfirmAnswerer : public wxTimer {
public:
    explicit ConfirmAnswerer(const char* button) : id_(wxXmlResource::GetXRCID(button)) { Start(20); }
    void Notify() override {
        wxDialog* d = FindDialog("ConfirmReplaceDlg");
        // A pressed dialog leaves its modal loop at once; the next one may reuse its address.
        if (!d || !d->IsModal()) return;
        ++dialogs;
        entrySize = LabelOf(d, "entrySize");
        existsLine = LabelOf(d, "existsLine");
        wxWindow* b = d->FindWindow(id_);
        ASSERT_TRUE(b);
        wxCommandEvent ev(wxEVT_BUTTON, id_);
        ev.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(ev);
    }
    int dialogs = 0;
    std::string entrySize, existsLine;

private:
    int id_;
};

struct ProgramDialogsTest : testing::Test {
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/zip")) ORV_SKIP_MISSING() << "zip missing";
        UseLibraryDialogs();
        archives::RegisterFileTypeTests();  // as the program does at its start
        orv::test::WriteFile(dir / "a.txt", std::string(1234, 'a'));
        orv::test::WriteFile(dir / "b.txt", "bb");
        ASSERT_EQ(orv::RunProcess({"/usr/bin/zip", "-q", "-j", (dir / "two.zip").string(), (dir / "a.txt").string(),
                                   (dir / "b.txt").string()}),
                  0);
    }
    void TearDown() override {
        WxNotifier::SetReplaceDialog(nullptr);
        archives::SetZipMessageBoxes({});
    }
    // Extracts `archive` into `out` on a worker, as the program does, while this thread shows
    // the dialogs.
    int ExtractOnWorker(archives::ExtractRun& run, const fs::path& archive) {
        std::atomic<int> rc{-1};
        std::thread worker([&] { rc = run.ExtractArchive(archive); });
        EXPECT_TRUE(PumpUntil([&] { return rc != -1; }));
        worker.join();
        return rc;
    }
    WxNotifierInstallation notifier;
    orv::test::ScratchDir dir;
};

TEST_F(ProgramDialogsTest, ReplaceQuestionsAskThroughConfirm) {
    struct Case {
        const char* button;
        int result;
        int dialogs;
        bool replaced;
        int overwriteAfter;
    };
    const Case cases[] = {
        {"yesToAll", archives::kUnzipOk, 1, true, archives::kOverwriteAll},
        {"noToAll", archives::kUnzipOk, 1, false, archives::kOverwriteNone},
        {"wxID_YES", archives::kUnzipOk, 2, true, archives::kOverwritePrompt},
        {"wxID_NO", archives::kUnzipOk, 2, false, archives::kOverwritePrompt},
        {"wxID_CANCEL", archives::kUnzipCancelled, 1, false, archives::kOverwritePrompt},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / (std::string("out-") + c.button);
        fs::create_directory(out);
        orv::test::WriteFile(out / "a.txt", "old a");
        orv::test::WriteFile(out / "b.txt", "old b");
        archives::UnzipSettings settings;
        settings.folder = out.string();
        settings.overwrite = archives::kOverwritePrompt;
        archives::ExtractRun run(settings, nullptr);
        ConfirmAnswerer answerer(c.button);
        EXPECT_EQ(ExtractOnWorker(run, dir / "two.zip"), c.result) << c.button << ": " << run.ErrorDetail();
        EXPECT_EQ(answerer.dialogs, c.dialogs) << c.button;
        EXPECT_EQ(orv::test::ReadFile(out / "a.txt"), c.replaced ? std::string(1234, 'a') : "old a") << c.button;
        if (c.result == archives::kUnzipOk)
            EXPECT_EQ(orv::test::ReadFile(out / "b.txt"), c.replaced ? "bb" : "old b") << c.button;
        EXPECT_EQ(run.Overwrite(), c.overwriteAfter) << c.button;
        if (c.button == cases[0].button) {
            // The dialog knows both files: the existing one by its path, the entry by its size.
            EXPECT_EQ(answerer.existsLine, "The file '" + (out / "a.txt").string() + "' already exists.");
            EXPECT_EQ(answerer.entrySize, "1,234 bytes");
        }
    }
}

TEST_F(ProgramDialogsTest, AnExtractionFailureShowsOneBox) {
    auto size = fs::file_size(dir / "two.zip");
    fs::copy_file(dir / "two.zip", dir / "cut.zip");
    fs::resize_file(dir / "cut.zip", size - 30);  // the central directory's end is gone
    // The code check is one byte of a random header: one wrong code in 256 passes it and the entry
    // then fails as damaged data. The archive is made again until "wrong" is turned away by the
    // check, so the case below does not depend on that chance.
    auto wrongTurnedAway = [&] {
        archives::UnzipSettings probeSettings;
        probeSettings.folder = (dir / "probe").string();
        archives::ExtractRun probe(probeSettings, nullptr);
        int asked = 0;
        probe.SetCodeQuestion([&](const std::string&) {
            return asked++ == 0 ? archives::CodeAnswer{archives::CodeAction::Ok, "wrong"}
                                : archives::CodeAnswer{archives::CodeAction::SkipAll, ""};
        });
        const bool away = probe.ExtractArchive(dir / "locked.zip") == archives::kUnzipOk && asked == 2;
        fs::remove_all(dir / "probe");
        return away;
    };
    bool away = false;
    for (int tries = 0; tries < 20 && !away; ++tries) {
        fs::remove(dir / "locked.zip");
        ASSERT_EQ(orv::RunProcess({"/usr/bin/zip", "-q", "-j", "-P", "right", (dir / "locked.zip").string(),
                                   (dir / "a.txt").string()}),
                  0);
        away = wrongTurnedAway();
    }
    ASSERT_TRUE(away);
    BoxHook boxes;
    archives::UnzipSettings settings;
    settings.folder = (dir / "out").string();

    archives::ExtractRun damaged(settings, nullptr);
    damaged.SetMessageCallback(archives::GetZipMessageBoxes().extract, nullptr);
    EXPECT_NE(ExtractOnWorker(damaged, dir / "cut.zip"), archives::kUnzipOk);
    // A listing that fails never reaches the engine's extraction: the caller reports it.
    EXPECT_FALSE(damaged.ErrorShown());
    EXPECT_TRUE(boxes.seen.empty());

    // Damaged data behind a good listing: the engine's box, once, and the caller is told.
    std::string noise(100000, '\0');
    uint32_t x = 12345;
    for (char& ch : noise) ch = char((x = x * 1103515245u + 12345u) >> 24);
    orv::test::WriteFile(dir / "noise.bin", noise);
    auto makeDamaged = [&](const fs::path& zipPath, std::vector<std::string> members) {
        std::vector<std::string> args{"/usr/bin/zip", "-q", "-j", zipPath.string()};
        for (auto& m : members) args.push_back((dir / m).string());
        ASSERT_EQ(orv::RunProcess(args), 0);
        std::string bytes = orv::test::ReadFile(zipPath);
        for (size_t i = 50000; i < 50100; ++i) bytes[i] = char(~bytes[i]);
        orv::test::WriteFile(zipPath, bytes);
    };
    makeDamaged(dir / "bad.zip", {"noise.bin"});
    archives::ExtractRun corrupt(settings, nullptr);
    corrupt.SetMessageCallback(archives::GetZipMessageBoxes().extract, nullptr);
    EXPECT_NE(ExtractOnWorker(corrupt, dir / "bad.zip"), archives::kUnzipOk);
    EXPECT_TRUE(corrupt.ErrorShown());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "The archive is damaged, no more files may be extracted from it.");
    EXPECT_TRUE(boxes.seen[0].onUiThread);
    boxes.seen.clear();

    // A damaged entry among others is skipped: no box, the run's report names what came out.
    makeDamaged(dir / "bad2.zip", {"noise.bin", "b.txt"});
    archives::ExtractRun partly(settings, nullptr);
    partly.SetMessageCallback(archives::GetZipMessageBoxes().extract, nullptr);
    EXPECT_NE(ExtractOnWorker(partly, dir / "bad2.zip"), archives::kUnzipOk);
    EXPECT_FALSE(partly.ErrorShown());
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_NE(partly.ErrorDetail().find("1 of 2 extracted"), std::string::npos) << partly.ErrorDetail();

    // A wrong code is asked again, not reported; the right one extracts without a box.
    archives::ExtractRun locked(settings, nullptr);
    locked.SetMessageCallback(archives::GetZipMessageBoxes().extract, nullptr);
    int asked = 0;
    locked.SetCodeQuestion([&](const std::string&) {
        return archives::CodeAnswer{archives::CodeAction::Ok, ++asked == 1 ? "wrong" : "right"};
    });
    EXPECT_EQ(ExtractOnWorker(locked, dir / "locked.zip"), archives::kUnzipOk);
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(locked.ErrorShown());
    EXPECT_EQ(orv::test::ReadFile(dir / "out" / "a.txt"), std::string(1234, 'a'));
}

}  // namespace
}  // namespace orv::ovmessage
