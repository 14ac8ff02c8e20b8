// doctext FILE: prints the text of a Word (binary formats), Write, WordPerfect, Works or Ami Pro
// document as UTF-8 with CR LF line ends, the way the word processor imports it.
//   --print-form  writes the text file that printing uses and prints that file instead.
// Exit status: 0 text printed (an empty document prints nothing), 1 no known kind of document,
// 2 the file cannot be read or is damaged, 3 bad arguments.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/TempFolder.h"
#include "docviewers/textsearch/DocumentText.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: doctext [--print-form] FILE\n");
    return 3;
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool printForm = false;
    const char* file = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0)
            options = false;
        else if (options && std::strcmp(argv[i], "--print-form") == 0)
            printForm = true;
        else if (options && argv[i][0] == '-' && argv[i][1])
            return Usage();
        else if (!file)
            file = argv[i];
        else
            return Usage();
    }
    if (!file) return Usage();

    std::string text;
    uint16_t code = 0;
    const orv::doc::TextResult r = orv::doc::ImportDocumentText(file, text, &code);
    if (r == orv::doc::TextResult::Unknown) {
        std::fprintf(stderr, "doctext: %s: no known kind of document\n", file);
        return 1;
    }
    if (r != orv::doc::TextResult::Ok) {
        std::fprintf(stderr, "doctext: %s: %s\n", file,
                     r == orv::doc::TextResult::Unreadable ? "cannot read the file" : "damaged document");
        return 2;
    }
    if (printForm) {
        const std::filesystem::path out = orv::doc::ConvertDocumentToTextFile(file);
        text.clear();
        if (!out.empty()) {
            std::FILE* f = std::fopen(out.c_str(), "rb");
            char buf[65536];
            size_t n;
            while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            if (f) std::fclose(f);
            std::error_code ec;
            std::filesystem::remove(out, ec);
        }
        orv::RemoveProgramTempFolder();
    }
    return WriteOut(text) ? 0 : 2;
}
