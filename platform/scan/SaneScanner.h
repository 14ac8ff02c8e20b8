// SANE itself, in the process that calls it: the scanning program (OrvixScan) uses this; the
// main program reaches it only through that program (ScanHelper.h), so a back end's threads and
// faults stay out of it. libsane is loaded when first needed. The calls block; each finished page
// comes out as a packed DIB (24-bit colour, 8-bit grey with a grey palette, or 1-bit with black
// for 1), bottom-up as the DIB format keeps its rows.
#pragma once

#include <atomic>
#include <functional>

#include "platform/scan/ScanTypes.h"

namespace plat::scan {

// True when libsane could be loaded and initialised (once per process).
bool SaneLoaded();

// The scanners SANE finds now (this may take seconds). False with *why when SANE is missing or
// the query failed.
bool ListSaneDevices(std::vector<SaneDevice>& devices, std::string* why = nullptr);

// The settings a scan dialog offers (mode, resolution, source and the scan area) as `device`
// describes them; *device is set to the first scanner when it is empty. NoSane, NoDevice or
// Failed with *why when they cannot be read.
ScanResult ReadSaneOptions(std::string& device, std::vector<ScanOption>& options, std::string* why);

// Scans pages with the request's settings and hands each finished page (a packed DIB) to
// `page`, on this thread. `cancel` is looked at between reads; a set flag stops the scanner
// (sane_cancel) and the page being read is dropped.
ScanOutcome ScanPages(const ScanRequest& request, const std::function<void(std::vector<uint8_t> dib)>& page,
                      const std::atomic<bool>& cancel, const std::function<void(int percent)>& progress = {});

}  // namespace plat::scan
