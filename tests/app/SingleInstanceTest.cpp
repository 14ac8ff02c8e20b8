// The per-user instance socket: first claim wins, frames arrive whole, bad peers and stale
// sockets are handled.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "platform/instance/SingleInstance.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScopedEnv;
using orv::test::ScratchDir;

namespace {

// Collects what the server's handler receives. The handler runs while the test thread is blocked
// in SendToInstance, so the frames are guarded by the mutex, and tests must hold it to read them.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> frames;
    void Put(std::vector<uint8_t> f) {
        std::lock_guard<std::mutex> l(m);
        frames.push_back(std::move(f));
        cv.notify_all();
    }
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// The scratch runtime folder keeps the socket apart from that of a program running in the tester's
// own session.
TEST(SingleInstance, FirstClaimWinsAndReceivesFrames) {
    ScratchDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes("x")), plat::SendResult::NoInstance);

    // Declared before the server, so it is destroyed after it: the handler holds a reference to it
    // for as long as the server lives.
    Inbox inbox;
    auto server = plat::InstanceServer::Claim("OrvTest", 64, [&](std::vector<uint8_t> f) { inbox.Put(std::move(f)); });
    ASSERT_TRUE(server);
    EXPECT_EQ(server->SocketPath().parent_path(), runtime.Path());
    EXPECT_FALSE(plat::InstanceServer::Claim("OrvTest", 64, [](std::vector<uint8_t>) {})) << "second claim";

    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes("hello")), plat::SendResult::Delivered);
    // The 64 given to Claim is the largest frame in bytes: 64 arrive, 65 are refused and counted,
    // and the server keeps running.
    std::string big(64, 'b');
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes(big)), plat::SendResult::Delivered) << "exactly the limit";
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes(big + "!")), plat::SendResult::Failed) << "over the limit";
    EXPECT_EQ(server->RefusedCount(), 1u);
    {
        // There is no waiting here: Delivered may only come back once the handler has finished.
        // The block releases the lock before the server is shut down.
        std::lock_guard<std::mutex> l(inbox.m);
        ASSERT_EQ(inbox.frames.size(), 2u) << "the handler ran before the answer came back";
        EXPECT_EQ(inbox.frames[0], Bytes("hello"));
        EXPECT_EQ(inbox.frames[1], Bytes(big));
    }
    // Copied first, because the server pointer is empty after the reset.
    fs::path sock = server->SocketPath();
    server.reset();
    EXPECT_FALSE(fs::exists(sock)) << "a clean exit removes the socket";
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes("x")), plat::SendResult::NoInstance);
    EXPECT_TRUE(plat::InstanceServer::Claim("OrvTest", 64, [](std::vector<uint8_t>) {})) << "free again";
}

// The child claims the socket and kills itself with SIGKILL, so no destructor can remove the
// socket file. The parent then has to cope with a file nobody listens on.
TEST(SingleInstance, StaleSocketAfterKillDoesNotBlockTheNextStart) {
    ScratchDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = plat::InstanceServer::Claim("OrvTest", 64, [](std::vector<uint8_t>) {});
        ::kill(::getpid(), s ? SIGKILL : SIGTERM);  // die without any clean-up
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A child whose claim failed ends with SIGTERM instead, so the signal number tells the two
    // cases apart.
    ASSERT_EQ(WTERMSIG(status), SIGKILL) << "the child could not claim";
    EXPECT_TRUE(fs::exists(runtime / "OrvTest-instance.sock")) << "the killed instance left its socket";

    // The file still exists, but the sender must report that there is no instance, not a failure.
    // The claim below must then replace the leftover.
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes("x")), plat::SendResult::NoInstance);
    Inbox inbox;
    auto server = plat::InstanceServer::Claim("OrvTest", 64, [&](std::vector<uint8_t> f) { inbox.Put(std::move(f)); });
    ASSERT_TRUE(server);
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes("after")), plat::SendResult::Delivered);
}

TEST(SingleInstance, PeersOfAnotherUserAreRefused) {
    if (::getuid() != 0) ORV_SKIP_FOR_THIS_USER() << "needs root to connect as another user";
    ScratchDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    ::chmod(runtime.Path().c_str(), 0777);  // let the other user reach the socket at all
    Inbox inbox;
    // The folder and the socket are opened to everyone around this claim, so file permissions do
    // not stop the other user and the refusal has to come from the server.
    auto server = plat::InstanceServer::Claim("OrvTest", 64, [&](std::vector<uint8_t> f) { inbox.Put(std::move(f)); });
    ASSERT_TRUE(server);
    ::chmod(server->SocketPath().c_str(), 0777);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: once the user is no longer root, setgid would fail. Exit
        // code 3 keeps a failed change apart from a refused frame, which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        auto r = plat::SendToInstance("OrvTest", std::vector<uint8_t>{'x'});
        ::_exit(r == plat::SendResult::Delivered ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "could not change user";
    EXPECT_EQ(WEXITSTATUS(status), 1) << "another user's frame must not be taken";
    // The server may take the closed connection a little after the sender gave up.
    for (int i = 0; i < 1000 && server->RefusedCount() == 0; ++i) ::usleep(10000);
    // The loop above waits at most 1000 x 10 ms = 10 seconds and ends at the first refusal.
    EXPECT_EQ(server->RefusedCount(), 1u);
    std::lock_guard<std::mutex> l(inbox.m);
    EXPECT_TRUE(inbox.frames.empty());
}

#include "app/core/HandOver.h"
#include "app/core/InstanceHandOver.h"
#include "common/ResourceText.h"

TEST(InstanceHandOver, FirstStartClaimsLaterStartsHandOver) {
    res::RegisterStringTable(OrvixStringTable());
    ScratchDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    using namespace orv::app;

    // Only the first start gets this mailbox. The later ones bring their own, so whatever turns up
    // here has come through the socket.
    auto mailbox = std::make_shared<HandOverMailbox>();
    EXPECT_FALSE(ClaimOrHandOver({}, "/", false, mailbox).server) << "one instance off: no socket";

    // The result must stay in scope, since it owns the server that the later starts talk to.
    InstanceStart first = ClaimOrHandOver({}, "/", true, mailbox);
    ASSERT_TRUE(first.server);
    EXPECT_FALSE(first.handedOver);

    // The relative path is resolved against the sender's folder before it is sent: docs/a.txt from
    // /home/u arrives as /home/u/docs/a.txt. The running instance may have another working folder.
    InstanceStart second =
        ClaimOrHandOver(AnalyseCommandLine({"docs/a.txt"}), "/home/u", true, std::make_shared<HandOverMailbox>());
    EXPECT_TRUE(second.handedOver);
    EXPECT_TRUE(second.message.empty());
    // The path has 5001 characters. The start still counts as handed over, but it carries a
    // message for the user, and the frame sent asks only to raise the window.
    InstanceStart third = ClaimOrHandOver(AnalyseCommandLine({"/" + std::string(5000, 'x')}), "/", true,
                                          std::make_shared<HandOverMailbox>());
    EXPECT_TRUE(third.handedOver);
    EXPECT_NE(third.message.find("too long"), std::string::npos) << third.message;

    // Frames wait in the mailbox until the notifier is installed, which then fires once.
    int notified = 0;
    // Two frames are waiting, yet the notifier fires once, so its receiver has to empty the
    // mailbox with TakeAll instead of taking one frame per call.
    mailbox->SetNotifier([&] { ++notified; });
    EXPECT_EQ(notified, 1);
    auto frames = mailbox->TakeAll();
    ASSERT_EQ(frames.size(), 2u);
    HandOverRequest r;
    ASSERT_EQ(DecodeHandOver(frames[0], r), HandOverResult::Ok);
    EXPECT_EQ(r.path, "/home/u/docs/a.txt");
    ASSERT_EQ(DecodeHandOver(frames[1], r), HandOverResult::Ok);
    EXPECT_EQ(r.kind, HandOverKind::Raise) << "an overlong path only raises the running window";
    EXPECT_TRUE(mailbox->TakeAll().empty());
    // With the notifier in place, a new frame fires it at once. A start without arguments also
    // sends a frame.
    ClaimOrHandOver({}, "/", true, std::make_shared<HandOverMailbox>());
    EXPECT_EQ(notified, 2);
}

// A Unix socket address on Linux holds 108 bytes including the closing zero. The folder path alone
// is at least 120 here, so the socket has to live elsewhere under a shorter path.
TEST(SingleInstance, RuntimeFolderTooDeepForASocketAddressStillGivesOneInstance) {
    ScratchDir scratch;
    fs::path deep = scratch.Path();
    while (deep.native().size() < 120) deep /= "a-rather-long-folder-name";
    fs::create_directories(deep);
    ::chmod(deep.c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", deep.string());

    Inbox inbox;
    auto server = plat::InstanceServer::Claim("OrvTest", 64, [&](std::vector<uint8_t> f) { inbox.Put(std::move(f)); });
    ASSERT_TRUE(server) << "a deep runtime folder must not stop the program from starting";
    EXPECT_LT(server->SocketPath().native().size(), 108u);
    EXPECT_FALSE(plat::InstanceServer::Claim("OrvTest", 64, [](std::vector<uint8_t>) {})) << "second claim";
    EXPECT_EQ(plat::SendToInstance("OrvTest", Bytes("deep")), plat::SendResult::Delivered);
    {
        std::lock_guard<std::mutex> l(inbox.m);
        ASSERT_EQ(inbox.frames.size(), 1u);
        EXPECT_EQ(inbox.frames[0], Bytes("deep"));
    }

    // Another runtime folder, just as deep, is another session: its own instance.
    fs::path other = deep.parent_path() / "another-session-with-a-long-name-too";
    fs::create_directories(other);
    ::chmod(other.c_str(), 0700);
    ScopedEnv env2("XDG_RUNTIME_DIR", other.string());
    // The first server is still running under the same name. Only the runtime folder differs, so
    // the short substitute path must depend on that folder, or this claim would collide with it.
    auto second = plat::InstanceServer::Claim("OrvTest", 64, [](std::vector<uint8_t>) {});
    ASSERT_TRUE(second);
    EXPECT_NE(second->SocketPath().parent_path(), server->SocketPath().parent_path());
}
