// String-table compiler.
//
// Input: a text file with one entry a line, "<id><TAB><text>". Lines that are empty or start
// with '#' are comments. In <text>, "\n", "\t", "\r" and "\\" stand for a line feed, a tab, a
// carriage return and a backslash; any other byte stands for itself (the files are UTF-8).
// Output: a C++ source that defines one sorted, immutable table and a function returning it.
// Duplicate ids and malformed lines stop the build with the file and line named.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

bool Unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') { out += c; continue; }
        if (++i == in.size()) return false;
        switch (in[i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: return false;
        }
    }
    return true;
}

std::string CppLiteral(const std::string& s) {
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') { r += '\\'; r += static_cast<char>(c); }
        else if (c < 0x20 || c == 0x7f || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            r += buf;
        } else r += static_cast<char>(c);
    }
    return r + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: orv_strgen <input.tsv> <output.cpp> <function name>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) { std::cerr << argv[1] << ": cannot open\n"; return 1; }
    std::map<unsigned long, std::string> table;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        std::string idText = line.substr(0, tab);
        char* end = nullptr;
        unsigned long id = std::strtoul(idText.c_str(), &end, 10);
        if (tab == std::string::npos || idText.empty() || *end != '\0' || id > 0xFFFFFFFFul) {
            std::cerr << argv[1] << ":" << lineNo << ": expected <id><TAB><text>\n";
            return 1;
        }
        std::string text;
        if (!Unescape(line.substr(tab + 1), text)) {
            std::cerr << argv[1] << ":" << lineNo << ": bad escape\n";
            return 1;
        }
        if (!table.emplace(id, text).second) {
            std::cerr << argv[1] << ":" << lineNo << ": id " << id << " appears twice\n";
            return 1;
        }
    }
    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by orv_strgen. Do not edit.\n"
        << "#include \"common/ResourceText.h\"\n\n"
        << "namespace {\nconst res::StringEntry kEntries[] = {\n";
    for (const auto& [id, text] : table) out << "    {" << id << "u, " << CppLiteral(text) << "},\n";
    if (table.empty()) out << "    {0u, \"\"},\n";
    out << "};\n}  // namespace\n\n"
        << "const res::StringTable& " << argv[3] << "() {\n"
        << "    static const res::StringTable t{kEntries, " << (table.empty() ? 0 : table.size()) << "};\n"
        << "    return t;\n}\n";
    std::string text = out.str();
    // Leave the file alone when nothing changed, so dependants are not rebuilt.
    std::ifstream old(argv[2], std::ios::binary);
    if (old) {
        std::string prev((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (prev == text) return 0;
    }
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << text;
    return o ? 0 : 1;
}
