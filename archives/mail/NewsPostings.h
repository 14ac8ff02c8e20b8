// News postings that carry one uuencoded file cut into numbered parts, one part a message:
// the Subject and the body's header forms give the file's name and the part's number and total;
// each part is kept in the file's parts folder until all are there, then they are joined in
// order and decoded into one output.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archives/mail/MimeReader.h"
#include "archives/mail/PartFiles.h"

namespace orv::archives::mail {

// What the scanner hands over to its caller: a body that turns out to be MIME (read again as
// a message of the given type), and BinHex text.
struct PostingHooks {
    std::function<int(MimeReader& reader, const std::string& type)> handleMimeMessage;
    std::function<int(MimeReader* reader, int part, int total)> decodeBinHex;
};

// Scans a plain-text body; the result of what it handed over to, or 0.
int ScanPostingBody(DecoderState& state, const PostingHooks& hooks, MimeReader& reader, const std::string* subject);
// 0 with the name, part number and total when both numbers were found (part <= total);
// 1 otherwise (the name may still be set).
int ParsePartSubject(std::string_view subject, std::string& name, int& part, int& total);
// Stores a part (then joins the file when every part is there). 0 when stored, 1 when the
// parts folder or the part file could not be made or the join failed.
int SavePostingPart(DecoderState& state, const PostingHooks& hooks, MimeReader& reader, const std::string* name,
                    int part, int total, const std::string* firstLine);
// Joins parts 1 to total of a parts folder. 0 when consumed, 1 when a part file is missing,
// the begin line has no name or there is no output.
int JoinPostingParts(DecoderState& state, const PostingHooks& hooks, const std::filesystem::path& folder, int total);
// A line that ends a description: "---", "#!", or "part=" or "begin" (ASCII case ignored).
bool IsSeparatorLine(std::string_view line);
// Writes the bytes of one uuencoded line (missing characters count as zero bits).
bool DecodeUuencodeLine(std::string_view line, PartOutput& out);

}  // namespace orv::archives::mail
