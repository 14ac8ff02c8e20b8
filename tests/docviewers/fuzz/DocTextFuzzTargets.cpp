/*
 * Runs arbitrary bytes through the compound-file reader, the Word text extraction and the header
 * analysis, where the failure to look for is a crash and not a wrong result. Bytes that do not
 * parse are a normal outcome, so each entry returns 0 either way. Nothing is kept between calls,
 * so an input can be replayed alone.
 */
#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"

#include <span>
#include <string>

#include "common/CompoundFile.h"
#include "docviewers/textsearch/DocumentText.h"

namespace orv::doc::fuzz {

namespace {

// Small limits, so that a hostile size cannot make a fuzz run allocate much.
DocumentTextLimits Limits() {
    DocumentTextLimits l;
    l.maxTextChars = 1u << 22;
    l.maxStreamSize = 1u << 24;
    return l;
}

}  // namespace

int FuzzCompoundFile(const uint8_t* data, size_t size) {
    CompoundFile cf;
    CompoundLimits limits;
    limits.maxStreamSize = 1u << 24;
    if (cf.Open(std::span<const uint8_t>(data, size), limits) != CompoundResult::Ok) return 0;
    std::vector<uint8_t> out;
    for (uint32_t i : cf.RootStreams()) cf.ReadStream(i, out);
    return 0;
}

int FuzzWordPieceTable(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    std::u32string text;
    if (ExtractWordText(bytes, bytes, {}, text, Limits()) == TextResult::Ok) {
        std::string out;
        DecodeDocumentText(text, WordTextHeader(text.size()), out);
    }
    return 0;
}

int FuzzDocumentHeader(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    std::string out;
    // out is shared by all the calls here, so each one is handed whatever the one before left in
    // it.
    for (SourceType type : {SourceType::File, SourceType::WorksStream}) {
        if (auto h = AnalyseDocumentHeader(bytes, type)) DecodeDocumentText(bytes, *h, out);
    }
    for (const char* ext : {".doc", ".wpd", ".wps"}) DocumentBytesToText(bytes, ext, out, nullptr, Limits());
    return 0;
}

}  // namespace orv::doc::fuzz
