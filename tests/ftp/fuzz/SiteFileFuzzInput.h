// One fuzz input through the FTP site file's inner-data reader: whatever it reads must write
// back to bytes that read into the same tree again. Shared by the libFuzzer target
// (SiteFileFuzzer.cpp) and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ftp/FtpSiteFile.h"
#include "ftp/FtpSiteTree.h"

namespace orv::ftp::fuzz {

// False when a tree read from the input does not survive a save and a load unchanged.
inline bool RunSiteFileReader(const uint8_t* data, size_t size) {
    FtpSiteTree first("FTP Neighborhood", "<root>");
    ReadSiteData(std::span(data, size), first);
    const std::vector<uint8_t> written = WriteSiteData(first);
    FtpSiteTree second("FTP Neighborhood", "<root>");
    const SiteDataRead read = ReadSiteData(written, second);
    return read.complete && WriteSiteData(second) == written;
}

}  // namespace orv::ftp::fuzz
