/*
 * Walks the words of a text buffer, looks each one up in a hunspell dictionary and replaces those
 * the user corrects. FindDictionary picks a readable .aff/.dic pair, Open loads it, and Spell and
 * Suggest convert words to the dictionary's encoding and suggestions back. Run cuts each line with
 * SplitWords and edits through the buffer's undoable calls. Word positions are byte offsets into
 * the UTF-8 line. Run opens its undo group before the first edit and must close it before a
 * cancelled run can be undone.
 */
#include "texteditor/SpellCheck.h"

#include <glib.h>
#include <hunspell/hunspell.hxx>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

namespace {

// The code point at `i` and its length; invalid bytes count as one non-letter.
gunichar CodePointAt(std::string_view s, size_t i, int& len) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    const gunichar cp = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
    // GLib returns -1 for an invalid sequence and -2 for one cut off by the end of the text. Both
    // advance by a single byte, so the scan finds its way back to the next valid character, and
    // U+FFFD ends a word.
    if (cp == static_cast<gunichar>(-1) || cp == static_cast<gunichar>(-2)) {
        len = 1;
        return 0xFFFD;
    }
    len = static_cast<int>(g_utf8_next_char(s.data() + i) - (s.data() + i));
    return cp;
}

// Combining marks count, so an "e" followed by U+0301 stays inside its word. U+2019 passes here
// too, which is why SplitWords tests for it separately wherever it needs a real letter or digit.
bool IsWordChar(gunichar cp) { return g_unichar_isalnum(cp) || cp == 0x2019 || g_unichar_ismark(cp); }
bool IsApostrophe(gunichar cp) { return cp == '\'' || cp == 0x2019; }

bool IconvConvert(const char* to, const char* from, std::string_view in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // The buffer allows four output bytes per input byte, plus four. The two bytes of "é" get 12;
    // ISO-8859-1 fills one, dstLeft is 11, and the resize below leaves one byte. After a failure
    // the contents of `out` mean nothing.
    out.assign(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - dstLeft);
    return true;
}

}  // namespace

struct HunspellChecker::Impl {
    Impl(const std::string& aff, const std::string& dic) : hunspell(aff.c_str(), dic.c_str()) {}
    Hunspell hunspell;
};

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
HunspellChecker::~HunspellChecker() = default;

std::unique_ptr<HunspellChecker> HunspellChecker::Open(const std::string& affPath, const std::string& dicPath,
                                                       std::string* error) {
    // Hunspell's constructor returns no status, so unreadable files have to be caught before it
    // runs.
    for (const std::string* p : {&affPath, &dicPath})
        if (::access(p->c_str(), R_OK) != 0) {
            if (error) *error = *p + ": " + std::strerror(errno);
            return nullptr;
        }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<HunspellChecker> c(new HunspellChecker);
    c->m_impl = std::make_unique<Impl>(affPath, dicPath);
    c->m_encoding = c->m_impl->hunspell.get_dict_encoding();
    std::string upper;
    for (char ch : c->m_encoding) upper += static_cast<char>(g_ascii_toupper(ch));
    // An empty encoding name counts as UTF-8, and words then pass through without iconv. The
    // upper-case copy lets "utf-8" match as well.
    c->m_utf8 = upper.empty() || upper == "UTF-8" || upper == "UTF8";
    return c;
}

bool HunspellChecker::ToDictionary(std::string_view utf8, std::string& out) const {
    if (m_utf8) {
        out.assign(utf8);
        return true;
    }
    return IconvConvert(m_encoding.c_str(), "UTF-8", utf8, out);
}

std::string HunspellChecker::FromDictionary(const std::string& text) const {
    if (m_utf8) return text;
    std::string out;
    // A suggestion that cannot be converted becomes an empty string, which Suggest leaves out of
    // its list.
    return IconvConvert("UTF-8", m_encoding.c_str(), text, out) ? out : std::string();
}

bool HunspellChecker::Spell(std::string_view word) {
    std::string w;
    // A word the dictionary's encoding cannot hold is not in the dictionary.
    if (!ToDictionary(word, w)) return false;
    return m_impl->hunspell.spell(w);
}

std::vector<std::string> HunspellChecker::Suggest(std::string_view word) {
    std::string w;
    std::vector<std::string> out;
    if (!ToDictionary(word, w)) return out;
    for (const std::string& s : m_impl->hunspell.suggest(w)) {
        std::string u = FromDictionary(s);
        if (!u.empty()) out.push_back(std::move(u));
    }
    return out;
}

std::vector<std::string> DefaultDictionaryFolders() { return {"/usr/share/hunspell", "/usr/share/myspell/dicts"}; }

bool FindDictionary(std::string_view locale, const std::vector<std::string>& folders, std::string& aff,
                    std::string& dic, std::string* wanted) {
    // Cuts the character set and modifier: "de_AT.UTF-8" becomes "de_AT", from which the language
    // "de" is taken below.
    std::string name(locale.substr(0, locale.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX") name = "en_US";
    if (wanted) *wanted = name;
    const std::string language = name.substr(0, name.find('_'));
    // The name is the outer loop, so an exact match in the last folder beats a plain language
    // match in the first.
    for (const std::string& candidate : {name, language}) {
        for (const std::string& folder : folders) {
            std::string a = folder + "/" + candidate + ".aff", d = folder + "/" + candidate + ".dic";
            if (::access(a.c_str(), R_OK) == 0 && ::access(d.c_str(), R_OK) == 0) {
                aff = a;
                dic = d;
                return true;
            }
        }
    }
    // Any dictionary of the language ("en" finds en_GB when en_US is missing).
    for (const std::string& folder : folders) {
        GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
        if (!dir) continue;
        const char* entry;
        bool found = false;
        while (!found && (entry = g_dir_read_name(dir))) {
            std::string n(entry);
            // The underscore keeps "en" from matching a longer language code. Directory order is
            // not defined, so with several variants installed any of them may be taken.
            if (n.rfind(language + "_", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".aff") == 0) {
                std::string a = folder + "/" + n, d = a.substr(0, a.size() - 4) + ".dic";
                if (::access(d.c_str(), R_OK) == 0) {
                    aff = a;
                    dic = d;
                    found = true;
                }
            }
        }
        g_dir_close(dir);
        if (found) return true;
    }
    return false;
}

std::vector<std::pair<int, int>> SplitWords(std::string_view line) {
    std::vector<std::pair<int, int>> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        // One chunk between blanks; addresses are skipped whole.
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t end = i;
        while (end < n && line[end] != ' ' && line[end] != '\t') ++end;
        std::string_view chunk = line.substr(i, end - i);
        std::string_view bare = chunk;
        while (!bare.empty() && std::strchr("<(\"'[", bare.front())) bare.remove_prefix(1);
        if (chunk.find("://") != std::string_view::npos || chunk.find('@') != std::string_view::npos ||
            bare.rfind("www.", 0) == 0) {
            i = end;
            continue;
        }
        size_t p = i;
        while (p < end) {
            int len = 0;
            gunichar cp = CodePointAt(line, p, len);
            // A typographic quote in front of a word is skipped like other punctuation, so it
            // cannot start a word.
            if (!IsWordChar(cp) || cp == 0x2019) {
                p += size_t(len);
                continue;
            }
            const size_t start = p;
            size_t last = p + size_t(len);  // end of the last word character
            p = last;
            while (p < end) {
                cp = CodePointAt(line, p, len);
                if (IsWordChar(cp) && cp != 0x2019) {
                    p += size_t(len);
                    last = p;
                    continue;
                }
                // An apostrophe joins only when a letter or digit follows within the chunk.
                // "don't" gives one word of 5 bytes, while "dogs'" gives 4, because `last` still
                // stands after the "s".
                if (IsApostrophe(cp) && p + size_t(len) < end) {
                    int len2 = 0;
                    gunichar next = CodePointAt(line, p + size_t(len), len2);
                    if (IsWordChar(next) && next != 0x2019) {
                        p += size_t(len);
                        continue;
                    }
                }
                break;
            }
            words.emplace_back(static_cast<int>(start), static_cast<int>(last - start));
        }
        i = end;
    }
    return words;
}

SpellSession::Result SpellSession::Run(int startLine) {
    m_replacements = 0;
    m_buffer.OpenUndoGroup();
    Result result = Result::Finished;
    // The line count is read anew each round, since a replacement may add lines.
    for (int line = std::max(0, startLine); line < m_buffer.QueryLineCount() && result == Result::Finished; ++line) {
        // The line is read again after each replacement; offsets after it move by the change.
        int shift = 0;
        const std::vector<std::pair<int, int>> words = SplitWords(m_buffer.QueryLine(line));
        for (const auto& [start0, length] : words) {
            // In "teh qick" the words start at 0 and 4. Replacing "teh" by "their" makes the shift
            // 2, so the second word is read at 6.
            const int start = start0 + shift;
            const std::string word(m_buffer.QueryLine(line).substr(size_t(start), size_t(length)));
            // The ignored words belong to the session and are not cleared here, so a later run on
            // the same object skips them too.
            if (m_ignored.count(word) || m_checker.Spell(word)) continue;
            const SpellAnswer answer = m_prompt.Ask(word, m_checker.Suggest(word), {start, line}, length);
            if (answer.kind == SpellAnswer::Cancel) {
                result = Result::Cancelled;
                break;
            }
            if (answer.kind == SpellAnswer::IgnoreAll) m_ignored.insert(word);
            // Replacing a word by itself makes no edit and is not counted.
            if (answer.kind != SpellAnswer::Replace || answer.replacement == word) continue;
            if (m_buffer.IsWriteProtected()) continue;
            m_buffer.DeleteTextRange(m_source, line, start, line, start + length, UNDO_SPELLCHECK);
            int endLine = line, endChar = start;
            if (!answer.replacement.empty())
                m_buffer.InsertTextAt(m_source, line, start, answer.replacement, endLine, endChar, UNDO_SPELLCHECK);
            ++m_replacements;
            if (endLine != line) {
                // A replacement with a line break: go on after it.
                line = endLine;
                break;
            }
            shift += static_cast<int>(answer.replacement.size()) - length;
        }
    }
    m_buffer.CloseUndoGroup(m_source);
    // Without a replacement the group recorded nothing, and the undo would reach a group from
    // before the run.
    if (result == Result::Cancelled && m_replacements > 0) {
        // Only the run's own group goes; an earlier edit of the user stays.
        TextPos caret;
        m_buffer.UndoLastGroup(caret);
    }
    return result;
}

}  // namespace orv
