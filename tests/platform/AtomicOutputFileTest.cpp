/*
 * Drives descriptor and stdio handles through moves, release and close, and drives the atomic
 * writer through success, failure and racing threads. In the writer tests data goes through Open,
 * Write and Commit, and the target keeps its old content until Commit puts the new file in its
 * place. After each scenario the target's content, its mode bits or the full listing of the folder
 * is compared, so a temporary left behind shows up as an extra name. Process-wide state such as
 * the umask, the file size limit and a signal action is changed around a few calls and put back
 * before the assertions that can leave the test.
 */
#include "platform/fs/AtomicOutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fs/UniqueFd.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScratchDir;

namespace {

// Directory iteration has no defined order, so the names are sorted before tests compare whole
// lists. Dot files are listed too; only "." and ".." are skipped, so a hidden temporary would be
// seen.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links, because it uses stat and not lstat. The mask drops the file type bits and keeps
// permissions with setuid, setgid and sticky. If stat fails, the expectation is recorded and the
// zeroed struct gives 0.
unsigned ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

}  // namespace

TEST(UniqueFd, OwnsMovesReleasesAndResets) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        plat::UniqueFd a(fds[0]);
        plat::UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), fds[0]);
        // After release nobody owns the number, so raw must go back into an owner; otherwise the
        // check after the block would find the read end still open.
        int raw = b.release();
        EXPECT_FALSE(b);
        b.reset(raw);
        plat::UniqueFd c(fds[1]);
        c = std::move(b);  // closes the write end
        EXPECT_EQ(c.get(), fds[0]);
        // F_GETFD fails with -1 on a number that is not open. Nothing between the close and this
        // call opens a descriptor, so the number cannot have been reused.
        EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1) << "the replaced descriptor is closed";
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "destruction closes";

    ScratchDir dir;
    plat::StdioFile f(std::fopen((dir / "s").c_str(), "w"));
    ASSERT_TRUE(f);
    std::fputs("abc", f.get());
    plat::StdioFile g(std::move(f));
    EXPECT_FALSE(f);
    // The three bytes may sit in the stdio buffer until the close flushes them, so the file is
    // read back only afterwards.
    EXPECT_EQ(g.close(), 0);
    EXPECT_EQ(orv::test::ReadFile(dir / "s"), "abc");
}

TEST(AtomicOutputFile, SymlinkStaysAndItsTargetIsReplacedWithModeKept) {
    ScratchDir dir;
    fs::create_directory(dir / "real");
    auto target = dir / "real" / "file.txt";
    orv::test::WriteFile(target, "old");
    ::chmod(target.c_str(), 0640);
    // A relative link text resolves against the folder holding the link, not the working
    // directory.
    fs::create_symlink("real/file.txt", dir / "link.txt");

    plat::AtomicOutputFile out;
    ASSERT_TRUE(out.Open(dir / "link.txt")) << out.Error();
    EXPECT_EQ(out.TempPath().parent_path(), dir / "real") << "the temporary is made beside the real file";
    ASSERT_TRUE(out.Write("new "));
    ASSERT_TRUE(out.Write(std::string(100000, 'x')));
    EXPECT_EQ(orv::test::ReadFile(target), "old") << "nothing changes before Commit";
    ASSERT_TRUE(out.Commit()) << out.Error();

    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(orv::test::ReadFile(target), "new " + std::string(100000, 'x'));
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"file.txt"});
}

TEST(AtomicOutputFile, NewFileGetsModeLessUmask) {
    ScratchDir dir;
    mode_t old = ::umask(027);
    EXPECT_EQ(plat::CurrentUmask(), 027u);
    plat::AtomicOutputFile out;
    plat::AtomicOutputOptions opt;
    opt.newMode = 0666;
    // The outcome is held in a bool, since a failing ASSERT here would return from the test with
    // the changed umask still set. The expected mode is 0666 with the bits of 027 cleared, which
    // is 0640.
    bool ok = out.Open(dir / "new", opt) && out.Write("x") && out.Commit();
    ::umask(old);
    plat::CurrentUmask();  // the writers' remembered umask follows the restored one
    ASSERT_TRUE(ok) << out.Error();
    EXPECT_EQ(ModeOf(dir / "new"), 0640u);
}

TEST(AtomicOutputFile, FailuresLeaveTheOriginalAndNoTemporary) {
    ScratchDir dir;
    auto target = dir / "keep.txt";
    orv::test::WriteFile(target, "original");

    {  // Abandoned without Commit (an exception or early return in the writer).
        plat::AtomicOutputFile out;
        ASSERT_TRUE(out.Open(target));
        ASSERT_TRUE(out.Write("half"));
    }
    {  // Explicit Abort; Commit afterwards fails instead of writing.
        plat::AtomicOutputFile out;
        ASSERT_TRUE(out.Open(target));
        ASSERT_TRUE(out.Write("half"));
        out.Abort();
        EXPECT_FALSE(out.Write("more"));
        EXPECT_FALSE(out.Commit());
    }
    {  // A write past the file size limit stops short (a short write is an error); the temporary goes at once.
        struct sigaction ign {
        }, prev{};
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write past
        // the limit returns an error that the writer can report.
        ign.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ign, &prev);
        rlimit was{};
        ::getrlimit(RLIMIT_FSIZE, &was);
        // Only the soft limit is lowered. The hard one stays, so an unprivileged process may raise
        // the soft limit again.
        rlimit small = was;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        plat::AtomicOutputFile out;
        bool opened = out.Open(target);
        // At most 4096 of the 10000 bytes fit. Results are kept in bools so the limit and the
        // signal action are restored before any assertion returns.
        bool wrote = opened && out.Write(std::string(10000, 'y'));
        ::setrlimit(RLIMIT_FSIZE, &was);
        ::sigaction(SIGXFSZ, &prev, nullptr);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(wrote);
        EXPECT_NE(out.Error().find("keep.txt"), std::string::npos) << out.Error();
        EXPECT_TRUE(out.ErrorNumber() == EFBIG || out.ErrorNumber() == ENOSPC) << out.ErrorNumber();
        EXPECT_FALSE(out.Commit());
    }
    // Checks the three blocks above together: dropped, aborted and failed writers must all leave
    // the one original file.
    EXPECT_EQ(orv::test::ReadFile(target), "original");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"keep.txt"});

    // The rename fails (a folder stands where the file goes): removed, or kept when asked.
    fs::create_directory(dir / "folder");
    orv::test::WriteFile(dir / "folder" / "inside", "i");
    for (bool keep : {false, true}) {
        plat::AtomicOutputOptions opt;
        opt.keepTempOnFailedRename = keep;
        opt.tempPrefix = "CRE";
        opt.tempSuffix = ".tmp";
        plat::AtomicOutputFile out;
        ASSERT_TRUE(out.Open(dir / "folder", opt));
        ASSERT_TRUE(out.Write("text"));
        EXPECT_FALSE(out.Commit());
        EXPECT_NE(out.ErrorNumber(), 0);
        if (keep) {
            std::string kept = out.TempPath().filename().string();
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(kept.rfind("CRE", 0), 0u) << kept;
            EXPECT_EQ(orv::test::ReadFile(out.TempPath()), "text");
            // The kept temporary now belongs to the caller; without this removal the final listing
            // would have a third name.
            fs::remove(out.TempPath());
        } else {
            EXPECT_TRUE(out.TempPath().empty());
        }
    }
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "keep.txt"}));
}

TEST(AtomicOutputFile, ReadOnlyFolderIsAClearError) {
    // Permission bits do not stop root, so Open would succeed there and the expected EACCES would
    // not come.
    if (::geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "root writes into read-only folders";
    ScratchDir dir;
    fs::create_directory(dir / "ro");
    orv::test::WriteFile(dir / "ro" / "f", "old");
    ::chmod((dir / "ro").c_str(), 0555);
    plat::AtomicOutputFile out;
    // Mode 0555 forbids creating names in the folder, and the failure has to surface at Open,
    // before any content is written.
    EXPECT_FALSE(out.Open(dir / "ro" / "f"));
    EXPECT_EQ(out.ErrorNumber(), EACCES);
    EXPECT_NE(out.Error().find("Permission denied"), std::string::npos) << out.Error();
    ::chmod((dir / "ro").c_str(), 0755);
    EXPECT_EQ(orv::test::ReadFile(dir / "ro" / "f"), "old");
}

TEST(AtomicOutputFile, ConcurrentWritersEachLeaveAWholeFile) {
    ScratchDir dir;
    auto shared = dir / "shared.txt";
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Each thread touches only its own element, so no lock is needed; the counts are read after
    // the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Letter and length both identify the writer: thread 3 writes 20003 times 'd'. A mix
            // of two writers, or a cut file, cannot match its first letter's length.
            const std::string body(20000 + t, char('a' + t));
            for (int round = 0; round < 20; ++round) {
                plat::AtomicOutputFile out;
                plat::AtomicOutputOptions opt;
                opt.newMode = 0600;
                if (!(out.Open(shared, opt) && out.Write(body) && out.Commit())) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    // Whichever writer came last, its content is whole: one letter, the length that goes with it.
    std::string content = orv::test::ReadFile(shared);
    ASSERT_FALSE(content.empty());
    int t = content[0] - 'a';
    // The range is checked first because t sets the length and letter of the expected string.
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(content, std::string(20000 + t, char('a' + t)));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"shared.txt"});
}

TEST(AtomicOutputFile, UnnamedTemporaryIsInvisibleUntilCommitAndReplacesLikeANamedOne) {
    ScratchDir dir;
    plat::AtomicOutputOptions opt;
    opt.unnamedTemp = true;
    opt.syncNewFiles = false;
    opt.newMode = 0640;
    // The expected mode is computed from the umask in force, not a fixed one: 022 leaves 0640 as
    // it is, while 077 gives 0600.
    const unsigned umask = plat::UmaskForNewFiles();

    // A new file: no name in the folder until Commit, then the content with the given bits.
    {
        plat::AtomicOutputFile out;
        ASSERT_TRUE(out.Open(dir / "new.txt", opt)) << out.Error();
        ASSERT_TRUE(out.Write("fresh"));
        EXPECT_TRUE(Names(dir.Path()).empty()) << "the temporary has no name";
        EXPECT_TRUE(out.TempPath().empty());
        ASSERT_TRUE(out.Commit()) << out.Error();
        EXPECT_EQ(orv::test::ReadFile(dir / "new.txt"), "fresh");
        EXPECT_EQ(ModeOf(dir / "new.txt"), 0640u & ~umask);
    }
    // Abort, and a writer dropped without Commit, leave nothing.
    {
        plat::AtomicOutputFile out;
        ASSERT_TRUE(out.Open(dir / "gone.txt", opt));
        ASSERT_TRUE(out.Write("x"));
        out.Abort();
        plat::AtomicOutputFile dropped;
        ASSERT_TRUE(dropped.Open(dir / "gone.txt", opt));
        ASSERT_TRUE(dropped.Write("y"));
    }
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"new.txt"});

    // A file at the target, there before Open or made between Open and Commit, is replaced whole
    // and keeps its bits; no temporary name stays behind.
    struct Case {
        const char* name;
        // False makes the file appear after Write, so Commit meets a target that was absent at
        // Open.
        bool existsBeforeOpen;
    };
    for (const Case& c : {Case{"before.txt", true}, Case{"meanwhile.txt", false}}) {
        SCOPED_TRACE(c.name);
        if (c.existsBeforeOpen) orv::test::WriteFile(dir / c.name, "old content");
        plat::AtomicOutputFile out;
        ASSERT_TRUE(out.Open(dir / c.name, opt));
        ASSERT_TRUE(out.Write("replacement"));
        if (!c.existsBeforeOpen) orv::test::WriteFile(dir / c.name, "old content");
        ::chmod((dir / c.name).c_str(), 0604);
        ASSERT_TRUE(out.Commit()) << out.Error();
        EXPECT_EQ(orv::test::ReadFile(dir / c.name), "replacement");
        // The chmod came after Open in both cases, so these bits must be picked up later than
        // Open. 0604 also differs from the 0640 in opt, which tells a kept mode from a new file's
        // mode.
        EXPECT_EQ(ModeOf(dir / c.name), 0604u);
    }
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"before.txt", "meanwhile.txt", "new.txt"}));

    // Not following links: a link at the target is replaced itself; what it points to stays.
    orv::test::WriteFile(dir / "pointed.txt", "keep me");
    fs::create_symlink("pointed.txt", dir / "link.txt");
    // The other options stay as set above, so the link is replaced through an unnamed temporary as
    // well.
    opt.followTargetLink = false;
    plat::AtomicOutputFile out;
    ASSERT_TRUE(out.Open(dir / "link.txt", opt));
    ASSERT_TRUE(out.Write("own file"));
    ASSERT_TRUE(out.Commit()) << out.Error();
    EXPECT_FALSE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(orv::test::ReadFile(dir / "link.txt"), "own file");
    EXPECT_EQ(orv::test::ReadFile(dir / "pointed.txt"), "keep me");
}
