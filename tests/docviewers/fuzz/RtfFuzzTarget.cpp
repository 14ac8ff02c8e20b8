// The RTF reader and writer: the bytes read as RTF (and as plain text), written back and read
// again; what was read must read back the same.
#include <cstdlib>
#include <string>
#include <string_view>

#include "docviewers/rtf/RtfReader.h"
#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"

namespace orv::doc::fuzz {
namespace {

// Text without the control characters RTF cannot carry (plain text may hold them).
std::string Printable(std::string s) {
    std::erase_if(s,
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\v'; });
    return s;
}

}  // namespace

int FuzzRtfReader(const uint8_t* data, size_t size) {
    namespace rtf = orv::docviewers::rtf;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    rtf::Document doc;
    rtf::RtfLimits limits;
    limits.maxPictureBytes = 1 << 20;  // small limits reach their edges with small inputs
    limits.maxDepth = 64;
    limits.maxFonts = 16;
    if (rtf::ReadRtf(bytes, doc, limits) != rtf::RtfReadResult::Ok) doc = rtf::ReadPlainText(bytes);
    rtf::Document again;
    if (rtf::ReadRtf(rtf::WriteRtf(doc), again) != rtf::RtfReadResult::Ok) std::abort();
    if (Printable(again.PlainText()) != Printable(doc.PlainText())) std::abort();
    (void)rtf::WritePlainText(doc);
    return 0;
}

}  // namespace orv::doc::fuzz
