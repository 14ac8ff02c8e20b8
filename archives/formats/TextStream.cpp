#include "archives/formats/TextStream.h"

namespace orv::archives {

TextStream::TextStream(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "rbe")) {}

bool TextStream::GetPiece(std::string& out, size_t maxChars) {
    out.clear();
    while (out.size() < maxChars) {
        int c = Get();
        if (c == EOF) break;
        out.push_back(char(c));
        if (c == '\n') break;
    }
    return !out.empty();
}

}  // namespace orv::archives
