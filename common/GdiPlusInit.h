// The start-up object of the imaging service. The program's own writers need nothing started,
// so an object only keeps the count of starts not yet matched by a shutdown, which callers may
// read; the count never falls below zero.
#pragma once

namespace orv {

class GdiPlusInit {
public:
    explicit GdiPlusInit(bool autoStart = false);
    virtual ~GdiPlusInit();
    GdiPlusInit(const GdiPlusInit&) = delete;
    GdiPlusInit& operator=(const GdiPlusInit&) = delete;

    void Startup();
    void Shutdown();

    // The starts of all objects of the process not yet matched by a shutdown.
    static int Count();

private:
    bool autoStart_ = false;
};

}  // namespace orv
