// One fuzz input through the parsers that read what an FTP server sends: the reply assembler,
// the reply splitter, the PASV and PWD readers, the listing splitter and both line parsers.
// Shared by the libFuzzer target (FtpParserFuzzer.cpp) and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftp/FtpProtocolText.h"
#include "ftp/FtpDataSocket.h"
#include "ftp/FtpReplyAssembler.h"
#include "ftp/ListParser.h"

namespace orv::ftp::fuzz {

// The first byte picks the split of the stream into received blocks; the rest is the stream.
inline void RunFtpParsers(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const size_t block = 1 + data[0] % 64;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    FtpReplyAssembler replies;
    for (size_t i = 0; i < length; i += block)
        if (!replies.Feed(text + i, std::min(block, length - i))) break;
    while (replies.HasReply()) {
        const std::string reply = replies.TakeFront();
        std::string codeText, replyText, host;
        int port = 0;
        SplitReply(reply, codeText, replyText);
        ParsePasvReply(replyText, host, port);
        ParsePwdReply(replyText);
    }

    const ListClock clock = ListClock::At(1718884800);  // fixed: runs must repeat
    // A small memory limit on every other input, so that refusals are reached too.
    FtpDataSocket listing(data[0] & 1 ? LIST_FORMAT_NONE : LIST_FORMAT_DOS, clock, data[0] & 2 ? 4096 : UINT64_MAX);
    for (size_t i = 0; i < length; i += block)
        if (!listing.Append(text + i, std::min(block, length - i))) break;
    listing.ParseListing();
    RemoteItemList items = listing.TakeItems();
    for (const RemoteItem& item : items) (void)IsAcceptableListedName(item.name);

    // The whole input as one line, through both parsers.
    ListLineInfo info;
    ParseListLine(info, text, length, clock);
    RemoteItem item;
    ParseDosListLine(item, text, length);
    SplitFtpAddress(std::string(text, length));
}

}  // namespace orv::ftp::fuzz
