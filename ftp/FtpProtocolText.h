// Texts of the FTP protocol that the engine reads or writes besides the reply codes: the site
// address split, the PASV and PWD replies (RFC 959 4.1.2, 227 and 257), the PORT argument and
// the masked form of a command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::ftp {

// Address split of a site address: host part and remote start folder.
struct FtpAddressParts {
    std::string host;
    std::string folder;
};
FtpAddressParts SplitFtpAddress(const std::string& address);

// The six numbers h1,h2,h3,h4,p1,p2 of a 227 reply text: between the first "(" and the next ")"
// when the reply has them, else from the first digit on (RFC 1123 4.1.2.6). False when the
// numbers are not there or one is not 0..255.
bool ParsePasvReply(const std::string& text, std::string& host, int& port);
// "a,b,c,d,p1,p2" for a PORT command.
std::string MakePortArgument(const std::string& dottedAddress, int port);
// The folder between the first pair of double quotes of a 257 reply (RFC 959: a quote inside is
// doubled); empty when there is none.
std::string ParsePwdReply(const std::string& text);
// The folder a 257 reply names after a CWD of `entered`; `entered` when the reply names none,
// or a name no command line could carry (a CR, LF or NUL in it): the path that was entered
// reached the same folder, and the names made from it can be sent.
std::string FolderAfterPwd(const std::string& text, const std::string& entered);
// The size of a "213 <decimal>" reply text to SIZE (RFC 3659 4); nullopt for anything else.
std::optional<uint64_t> ParseSizeReply(const std::string& text);
// The size of a regular file from the facts line of an MLST reply (RFC 3659 7.2: a line that
// begins with a space, then "fact=value;" pairs, a space and the path; the space may be gone):
// nullopt unless its type fact is "file" and its size fact a number (a link's own facts say
// nothing of its target).
std::optional<uint64_t> ParseMlstFileSize(const std::string& text);
// True when the text holds CR, LF or NUL: it cannot travel inside one command line.
bool HasLineBreakOrNul(const std::string& text);
// True when the final reply of a listing's transfer, a success by its code (226 or 250), says
// in words that the server could not read the folder: some servers end the empty transfer of a
// folder the user may enter but not read as done and say so only in the text (one says it
// "failed to open directory", another is "unable to read" it). The words of a refusal count,
// whichever server uses them; a count of entries or a plain "transfer complete" does not.
bool SaysListingRefused(std::string_view finalReplyText);
// A command line for the log and the command notification: a password never shows.
std::string MaskCommandLine(const std::string& command, const std::string& line);

}  // namespace orv::ftp
