// The progress window's message path: ProgressPump over an empty queue beside one bare pass of
// the toolkit's event loop (the floor: a transfer pumps once per block), and 100,000 posted
// SET_POS / SET_STATUS pairs pumped beside the same count of plain queued toolkit events.
// Needs a display (run under xvfb-run).
#include <wx/app.h>
#include <wx/frame.h>

#include <string>

#include "bench/SideBySide.h"
#include "ovmessage/OVMessage.h"
#include "ovmessage/core/ProgressModel.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

struct Host {
    wxFrame* frame = nullptr;
    ProgressWindow* progress = nullptr;
    Host() {
        static int argc = 1;
        static char name[] = "orv_bench_ovmessage";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new BenchApp);
        wxEntryStart(argc, argv);
        wxTheApp->CallOnInit();
        frame = new wxFrame(nullptr, wxID_ANY, "bench");
        frame->Show();
        _PROGRESS_INIT init;
        init.bShow = 1;
        init.nKind = orv::ovmessage::kKindDownload;
        progress = CreateProgress(&init);
        InitProgress(progress, 0, 100000, 0, 100, "bench");
        for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    }
};
Host& GetHost() {
    static Host host;
    return host;
}

void PumpEmptyQueue(benchmark::State& state) {
    Host& h = GetHost();
    for (auto _ : state) ProgressPump(h.progress);
}

void BareLoopPass(benchmark::State& state) {
    GetHost();
    for (auto _ : state) wxTheApp->Yield(true);
}

constexpr int kPairs = 100000;

void PostedPairs(benchmark::State& state) {
    Host& h = GetHost();
    const std::string name = "file.bin";
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int n = 1; n <= kPairs; ++n) {
            using namespace orv::ovmessage;
            ProgressPostMessage(h.progress, WM_OV_PROGRESS_SET_POS, uintptr_t((n + round) % 101), n);
            ProgressPostMessage(h.progress, WM_OV_PROGRESS_SET_STATUS, reinterpret_cast<uintptr_t>(name.c_str()), n);
        }
        ProgressPump(h.progress);
    }
}

void PlainQueuedEvents(benchmark::State& state) {
    Host& h = GetHost();
    int sink = 0;
    for (auto _ : state) {
        for (int n = 0; n < 2 * kPairs; ++n) h.frame->CallAfter([&sink, n] { sink += n & 1; });
        wxTheApp->Yield(true);
    }
    benchmark::DoNotOptimize(sink);
}

}  // namespace

BENCHMARK(PumpEmptyQueue)->Name("ProgressPumpEmpty/ours");
BENCHMARK(BareLoopPass)->Name("ProgressPumpEmpty/reference");
BENCHMARK(PostedPairs)->Name("ProgressPostedPairs/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQueuedEvents)->Name("ProgressPostedPairs/reference")->Unit(benchmark::kMillisecond);
