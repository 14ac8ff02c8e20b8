// The receiving end of a LIST data connection: collects the raw listing and turns it into a
// chain of RemoteItem entries.
#pragma once

#include <cstdint>
#include <string>

#include "ftp/ListParser.h"
#include "ftp/RemoteItem.h"

namespace orv::ftp {

// Listing line formats learned from a server.
enum ListFormat : int32_t { LIST_FORMAT_NONE = 0, LIST_FORMAT_GENERAL = 1, LIST_FORMAT_DOS = 2 };

class FtpDataSocket {
public:
    explicit FtpDataSocket(int32_t listFormat) : listFormat_(listFormat) {}

    void Append(const char* data, size_t length) { data_.append(data, length); }
    void SetClosed() { closed_ = true; }
    bool IsClosed() const { return closed_; }
    uint64_t TotalBytes() const { return data_.size(); }
    int32_t ListFormat() const { return listFormat_; }

    // Cuts the received text into lines (CR LF or LF; a last line without an end counts) and
    // parses each: the general parser first, the DOS/IIS parser as fallback until the server
    // has shown which it speaks.
    void ParseListing(const ListClock& clock);
    RemoteItemList TakeItems() { return std::move(items_); }

private:
    int32_t listFormat_;
    bool closed_ = false;
    std::string data_;
    RemoteItemList items_;
};

// Whether a listed name may become an entry: not empty, not "." or "..", and no "/" or NUL
// (such a name could never be a single local or remote path step).
bool IsAcceptableListedName(const std::string& name);

}  // namespace orv::ftp
