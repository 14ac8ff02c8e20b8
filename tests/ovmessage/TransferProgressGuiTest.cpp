// The FTP transfer queue driving the library's progress window: a batch of three downloads over a
// scripted server, each file's number and name in the status line, the file bar from the data,
// Cancel in the window stopping the queue, and the window closing with the operation.
#include <wx/frame.h>

#include <cstring>

#include "ftp/FtpTransferQueue.h"
#include "ovmessage/TransferProgressWindow.h"
#include "tests/ftp/FtpTestSupport.h"
#include "tests/ovmessage/OvMessageGuiSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::ovmessage {
namespace {

using namespace orv::ovmessage::test;

class WindowEvents : public ftp::test::RecordingEvents {
public:
    wxWindow* parent = nullptr;
    std::unique_ptr<ProgressSink> CreateProgressWindow(int kind, bool, bool noPause) override {
        return std::make_unique<TransferProgressWindow>(kind, parent, !noPause);
    }
};

TEST(TransferProgress, TheQueueShowsEachFileAndCancelStopsIt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "site");
    frame->Show();
    orv::test::ScratchDir dir;
    ftp::test::ScriptedTransport t;
    WindowEvents ev;
    ev.parent = frame;
    ftp::FtpSettings settings = ftp::test::TestSettings();
    ftp::FtpConnection c(t, ev, settings);
    ftp::FtpTransferQueue q(c, ev, settings);
    auto reply = [&](const char* line) {
        const std::string bytes = std::string(line) + "\r\n";
        c.OnControlBytes(bytes.data(), bytes.size());
    };
    ftp::FtpConnectParams p;
    p.address = "h";
    ASSERT_TRUE(c.Connect(p));
    c.OnControlConnected();
    for (const char* r : {"220 hi", "230 in", "200 ok", "350 ok", "350 ok", "257 \"/\"", "200 ok", "227 (1,2,3,4,5,6)"})
        reply(r);
    c.OnDataClosed();
    reply("226 ok");
    ASSERT_EQ(c.Status(), ftp::FTP_READY);

    ftp::RemoteFolder r;
    r.sourceFolder = "/pub";
    r.targetFolder = dir.Path().string();
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        ftp::RemoteItem item;
        item.name = name;
        item.size = 1000;
        r.items.push_back(item);
    }
    ftp::RemoteFolderList list;
    list.push_back(std::move(r));
    ASSERT_TRUE(q.Download(std::move(list)));
    Settle();
    wxDialog* dlg = FindDialog("ProgressDlg");
    ASSERT_TRUE(dlg);
    EXPECT_EQ(std::string(dlg->GetTitle().utf8_str()), "Starting to download files");
    EXPECT_EQ(LabelOf(dlg, "status"), "Downloading file 1 of 3: a.bin");
    EXPECT_FALSE(frame->IsEnabled());

    reply("200 ok");
    reply("227 (127,0,0,1,8,0)");
    const std::string half(500, 'x');
    c.OnDataBytes(half.data(), half.size());
    Settle();
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "50%");
    EXPECT_EQ(LabelOf(dlg, "totalPercent"), "16%");
    c.OnDataBytes(half.data(), half.size());
    c.OnDataClosed();
    reply("226 ok");
    Settle();
    EXPECT_EQ(LabelOf(dlg, "status"), "Downloading file 2 of 3: b.bin");
    EXPECT_EQ(LabelOf(dlg, "filePercent"), "0%");
    Screenshot("transfer-progress");

    // Cancel in the window: the next block stops the queue and the window goes with it.
    reply("227 (127,0,0,1,8,1)");
    wxWindow* cancel = dlg->FindWindow(wxID_CANCEL);
    ASSERT_TRUE(cancel);
    wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
    press.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(press);
    Settle();
    c.OnDataBytes(half.data(), half.size());
    c.OnDataClosed();
    reply("426 aborted");
    EXPECT_EQ(c.Status(), ftp::FTP_READY);
    Settle();
    EXPECT_EQ(FindDialog("ProgressDlg"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "c.bin"));  // the queue stopped at b.bin
    EXPECT_EQ(ev.endSounds, 0);
    EXPECT_TRUE(frame->IsEnabled());  // given back when the window went
    frame->Destroy();
    Settle();
}

}  // namespace
}  // namespace orv::ovmessage
