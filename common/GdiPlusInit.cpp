/*
 * Balances starts against shutdowns in one lock-free counter that the objects share across
 * threads.
 */
#include "common/GdiPlusInit.h"

#include <atomic>

namespace orv {

namespace {
std::atomic<int> g_starts{0};
}  // namespace

GdiPlusInit::GdiPlusInit(bool autoStart) : autoStart_(autoStart) {
    if (autoStart_) Startup();
}

GdiPlusInit::~GdiPlusInit() {
    if (autoStart_) Shutdown();
}

void GdiPlusInit::Startup() { ++g_starts; }

void GdiPlusInit::Shutdown() {
    int n = g_starts.load();
    // A failed exchange reloads n and the zero test runs again, so two shutdowns racing from 1
    // leave 0, not -1.
    while (n > 0 && !g_starts.compare_exchange_weak(n, n - 1)) {
    }
}

int GdiPlusInit::Count() { return g_starts.load(); }

}  // namespace orv
