// The receiving end of a LIST data connection: turns the listing into RemoteItem entries as it
// arrives.
//
// Complete lines are parsed the moment they arrive, so the raw text is never held as a whole:
// what the listing holds is its entries plus at most one unfinished line. That memory is
// counted (entries with their texts and spare room, the unfinished line) and a listing that
// would hold more than its limit is refused before the memory is taken.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ftp/ListParser.h"
#include "ftp/RemoteItem.h"

namespace orv::ftp {

// Listing line formats learned from a server.
enum ListFormat : int32_t { LIST_FORMAT_NONE = 0, LIST_FORMAT_GENERAL = 1, LIST_FORMAT_DOS = 2 };

class FtpDataSocket {
public:
    explicit FtpDataSocket(int32_t listFormat, const ListClock& clock = ListClock::Now(),
                           uint64_t maxHeldBytes = std::numeric_limits<uint64_t>::max())
        : listFormat_(listFormat), clock_(clock), maxHeldBytes_(maxHeldBytes) {}

    // Takes received bytes. Lines end in CR LF or LF. Servers list names as they are, so an LF
    // alone may be a byte of a name: it ends its line only when the text after it is a line of
    // the listing too (or empty); otherwise the name goes on past it, and a walk then says the
    // name cannot be sent. The general parser is tried first, the DOS/IIS parser as fallback
    // until the server has shown which it speaks. False once the listing would hold more than
    // its limit: the bytes are dropped and so is every entry.
    bool Append(const char* data, size_t length);
    void SetClosed() { closed_ = true; }
    bool IsClosed() const { return closed_; }
    bool IsRefused() const { return refused_; }
    uint64_t TotalBytes() const { return totalBytes_; }
    // Memory the listing holds now, and the most it held.
    uint64_t HeldBytes() const { return refused_ ? 0 : Held(); }
    uint64_t PeakHeldBytes() const { return peak_; }
    int32_t ListFormat() const { return listFormat_; }

    // Parses a last line that has no line end (called once the data connection has closed).
    void ParseListing();
    RemoteItemList TakeItems() { return std::move(items_); }
    // The names listed that hold a NUL byte: no path step can be made of them, so they are no
    // entries, but a walk names them among the items it could not fetch.
    std::vector<std::string> TakeNulNames() { return std::move(nulNames_); }

private:
    void ParseLine(const char* line, size_t length);
    // Whether a line (without its LF) is one of the listing's: an entry, or empty.
    bool IsEntryLine(const char* line, size_t length) const;
    // Decides what the LF held back was, now that the text after it is whole.
    void SettleHeldLf();
    bool AppendPartial(const char* data, size_t length);
    // Whether `extra` more bytes may be taken while the listing holds what it holds now; the
    // peak is noted either way.
    bool MayTake(uint64_t extra);
    uint64_t Held() const;
    void Refuse();

    int32_t listFormat_;
    ListClock clock_;
    uint64_t maxHeldBytes_;
    bool closed_ = false;
    bool refused_ = false;
    uint64_t totalBytes_ = 0;
    uint64_t textHeap_ = 0;  // heap bytes of the entries' texts
    uint64_t peak_ = 0;
    std::string partial_;  // an unfinished line
    RemoteItemList items_;
    std::vector<std::string> nulNames_;
    // Where partial_ holds an LF alone whose meaning waits for the text after it.
    size_t heldLf_ = std::string::npos;
    bool sawCrLf_ = false;  // a line ended in CR LF
};

// Whether a listed name may become an entry: not empty, not "." or "..", and no "/" or NUL
// (such a name could never be a single local or remote path step).
bool IsAcceptableListedName(const std::string& name);

}  // namespace orv::ftp
