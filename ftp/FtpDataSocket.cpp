#include "ftp/FtpDataSocket.h"

#include <cstring>

namespace orv::ftp {

bool IsAcceptableListedName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void FtpDataSocket::ParseListing(const ListClock& clock) {
    if (data_.empty()) return;
    RemoteItem* head = items_.release();
    RemoteItem** tail = &head;
    while (*tail) tail = &(*tail)->next;

    const char* p = data_.data();
    const size_t n = data_.size();
    size_t start = 0;
    ListLineInfo info;
    while (start < n) {
        const void* lf = std::memchr(p + start, '\n', n - start);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : n;
        size_t lineLength = end - start;
        if (lineLength > 0 && p[start + lineLength - 1] == '\r') --lineLength;
        const char* line = p + start;
        start = end + 1;

        auto item = std::make_unique<RemoteItem>();
        if (ParseListLine(info, line, lineLength, clock)) {
            std::string name(info.name, static_cast<size_t>(info.nameLength));
            const size_t first = name.find_first_not_of(' ');
            name.erase(0, first == std::string::npos ? name.size() : first);
            if (!IsAcceptableListedName(name)) continue;
            item->name = std::move(name);
            item->isFolder = info.mayBeFolder;
            item->isRetrievable = info.mayBeFile;
            item->size = info.sizeKnown ? info.size : 0;
            item->modified = info.timeKnown ? info.time : 0;
            listFormat_ = LIST_FORMAT_GENERAL;
        } else if (listFormat_ == LIST_FORMAT_GENERAL) {
            continue;
        } else if (ParseDosListLine(*item, line, lineLength) && IsAcceptableListedName(item->name)) {
            listFormat_ = LIST_FORMAT_DOS;
        } else {
            continue;
        }
        *tail = item.release();
        tail = &(*tail)->next;
    }
    items_.reset(head);
    data_.clear();
    data_.shrink_to_fit();
}

}  // namespace orv::ftp
