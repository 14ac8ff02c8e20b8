#include "ftp/FtpDataSocket.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv::ftp {

namespace {

// Heap bytes of a text beyond the object itself (short texts live inside it).
uint64_t TextHeap(const std::string& s) {
    static const size_t kInline = std::string().capacity();
    return s.capacity() > kInline ? s.capacity() + 1 : 0;
}

}  // namespace

bool IsAcceptableListedName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The entries' blocks (a deque holds a few entries per block, and a map of the blocks), their
// texts and the unfinished line.
uint64_t FtpDataSocket::Held() const {
    constexpr uint64_t kPerBlock = sizeof(RemoteItem) < 512 ? 512 / sizeof(RemoteItem) : 1;
    const uint64_t blocks = items_.size() / kPerBlock + 1;
    return blocks * (kPerBlock * sizeof(RemoteItem) + 2 * sizeof(void*)) + textHeap_ + TextHeap(partial_);
}

bool FtpDataSocket::MayTake(uint64_t extra) {
    const uint64_t held = Held();
    if (extra > maxHeldBytes_ || held > maxHeldBytes_ - extra) return false;
    peak_ = std::max(peak_, held + extra);
    return true;
}

void FtpDataSocket::Refuse() {
    refused_ = true;
    RemoteItemList().swap(items_);
    std::string().swap(partial_);
    textHeap_ = 0;
}

void FtpDataSocket::ParseLine(const char* line, size_t lineLength) {
    if (lineLength > 0 && line[lineLength - 1] == '\r') --lineLength;
    ListLineInfo info;
    const bool general = ParseListLine(info, line, lineLength, clock_) != 0;
    if (!general && listFormat_ == LIST_FORMAT_GENERAL) return;
    if (!MayTake(sizeof(RemoteItem))) return Refuse();
    // The entry is made in its place and dropped again when the line is no entry.
    RemoteItem& item = items_.emplace_back();
    if (general) {
        // The name is taken as listed: leading spaces are part of it.
        item.name.assign(info.name, static_cast<size_t>(info.nameLength));
        if (!IsAcceptableListedName(item.name)) {
            if (item.name.find('\0') != std::string::npos && MayTake(item.name.size() + sizeof(std::string))) {
                textHeap_ += item.name.size() + sizeof(std::string);
                nulNames_.push_back(item.name);
            }
            return items_.pop_back();
        }
        item.isLink = info.isLink;
        if (info.isLink) item.linkTarget.assign(info.linkTarget, static_cast<size_t>(info.linkTargetLength));
        item.isFolder = info.mayBeFolder;
        item.isRetrievable = info.mayBeFile;
        item.size = info.sizeKnown ? info.size : 0;
        item.modified = info.timeKnown ? info.time : 0;
        listFormat_ = LIST_FORMAT_GENERAL;
    } else if (ParseDosListLine(item, line, lineLength) && IsAcceptableListedName(item.name)) {
        listFormat_ = LIST_FORMAT_DOS;
    } else {
        return items_.pop_back();
    }
    const uint64_t texts = TextHeap(item.name) + TextHeap(item.linkTarget);
    if (!MayTake(texts)) return Refuse();
    textHeap_ += texts;
}

bool FtpDataSocket::AppendPartial(const char* data, size_t length) {
    const size_t needed = partial_.size() + length;
    if (needed > partial_.capacity()) {
        // As with the list: the old and the new buffer are both held while the text moves.
        const size_t grown = std::max(needed, partial_.capacity() * 2);
        if (!MayTake(uint64_t(grown) + 1)) return false;
        partial_.reserve(grown);
    }
    partial_.append(data, length);
    return true;
}

bool FtpDataSocket::IsEntryLine(const char* line, size_t length) const {
    // LF LF: an empty line, in a listing of LF lines; in one of CR LF lines an LF alone ends no
    // line. LF CR LF: the LF is the name's (a line's own LF comes after its CR).
    if (length == 0) return !sawCrLf_;
    if (length == 1 && line[0] == '\r') return false;
    if (line[length - 1] == '\r') --length;
    ListLineInfo info;
    if (ParseListLine(info, line, length, clock_) != 0) return true;
    if (listFormat_ == LIST_FORMAT_GENERAL) return false;
    RemoteItem item;
    return ParseDosListLine(item, line, length);
}

bool FtpDataSocket::Append(const char* data, size_t length) {
    if (refused_) return false;
    totalBytes_ += length;
    size_t start = 0;
    while (start < length) {
        const void* lf = std::memchr(data + start, '\n', length - start);
        if (!lf) {
            if (!AppendPartial(data + start, length - start)) break;
            return true;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - data);
        if (heldLf_ != std::string::npos) {
            // The text after the LF held back is whole now: it tells what that LF was.
            if (!AppendPartial(data + start, end - start)) break;
            SettleHeldLf();
            if (refused_) return false;
        } else if (partial_.empty() && end > start && data[end - 1] == '\r') {
            sawCrLf_ = true;
            // A whole CR LF line in this block: parsed in place.
            ParseLine(data + start, end - start);
            if (refused_) return false;
            start = end + 1;
            continue;
        } else if (!AppendPartial(data + start, end - start)) {
            break;
        }
        start = end + 1;
        if (!partial_.empty() && partial_.back() == '\r') {
            sawCrLf_ = true;
            ParseLine(partial_.data(), partial_.size());
            partial_.clear();
        } else {
            // An LF alone ends a line, or is a byte of a name: held until the text after it is
            // seen (see heldLf_).
            heldLf_ = partial_.size();
            if (!AppendPartial("\n", 1)) break;
        }
        if (refused_) return false;
    }
    if (start < length) {
        Refuse();
        return false;
    }
    return true;
}

void FtpDataSocket::SettleHeldLf() {
    const size_t at = std::exchange(heldLf_, std::string::npos);
    if (at >= partial_.size()) return;
    // The LF ended a line when what follows it is a line of the listing (or nothing); else it
    // is a byte of the name before it, and the line goes on.
    if (!IsEntryLine(partial_.data() + at + 1, partial_.size() - at - 1)) return;
    ParseLine(partial_.data(), at);
    if (!refused_) partial_.erase(0, at + 1);
}

void FtpDataSocket::ParseListing() {
    if (refused_) return;
    if (heldLf_ != std::string::npos) SettleHeldLf();
    if (refused_ || partial_.empty()) return;
    ParseLine(partial_.data(), partial_.size());
    std::string().swap(partial_);
}

}  // namespace orv::ftp
