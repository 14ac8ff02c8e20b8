// Spell checking of a text buffer: our own word splitter, a checker over a hunspell dictionary
// (or a scripted one in tests), and the session that walks the words from the caret line on,
// asks about every word the checker does not know, and makes all replacements one undo step.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "texteditor/TextBuffer.h"

namespace orv {

constexpr unsigned IDS_SPELL_FINISHED = 8730;       // "Spellchecking finished."
constexpr unsigned IDS_SPELL_NO_DICTIONARY = 8731;  // "No spelling dictionary %s ..."

class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // The word is UTF-8.
    virtual bool Spell(std::string_view word) = 0;
    virtual std::vector<std::string> Suggest(std::string_view word) = 0;
};

// A hunspell dictionary; words are converted to and from the dictionary's own encoding.
class HunspellChecker final : public SpellChecker {
public:
    ~HunspellChecker() override;
    // Null, with the reason, when the files cannot be read.
    static std::unique_ptr<HunspellChecker> Open(const std::string& affPath, const std::string& dicPath,
                                                 std::string* error);
    bool Spell(std::string_view word) override;
    std::vector<std::string> Suggest(std::string_view word) override;
    const std::string& Encoding() const { return m_encoding; }

private:
    HunspellChecker() = default;
    bool ToDictionary(std::string_view utf8, std::string& out) const;
    std::string FromDictionary(const std::string& text) const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_encoding;
    bool m_utf8 = true;
};

// The dictionary of a locale name ("en_US.UTF-8" -> en_US.aff/.dic, else the language's first
// one) in the folders; false when there is none. `wanted` names what was looked for.
bool FindDictionary(std::string_view locale, const std::vector<std::string>& folders, std::string& aff,
                    std::string& dic, std::string* wanted = nullptr);
// Debian's dictionary folders.
std::vector<std::string> DefaultDictionaryFolders();

// The words of a line (UTF-8): runs of letters, digits and apostrophes inside a word; chunks that
// look like addresses (with "://", "@" or starting "www.") are skipped. Pairs of byte offset and
// length.
std::vector<std::pair<int, int>> SplitWords(std::string_view line);

// The user's answer about one word.
struct SpellAnswer {
    enum Kind { Replace, Ignore, IgnoreAll, Cancel } kind = Ignore;
    std::string replacement;
};

class SpellPrompt {
public:
    virtual ~SpellPrompt() = default;
    // The word at `pos` (`length` bytes) is selected in the view.
    virtual SpellAnswer Ask(const std::string& word, const std::vector<std::string>& suggestions, TextPos pos,
                            int length) = 0;
};

class SpellSession {
public:
    enum class Result { Finished, Cancelled };
    SpellSession(CCrystalTextBuffer& buffer, TextBufferView* source, SpellChecker& checker, SpellPrompt& prompt)
        : m_buffer(buffer), m_source(source), m_checker(checker), m_prompt(prompt) {}
    // Checks from the start of `startLine` to the end. Cancel takes back every replacement of
    // the run (and nothing else).
    Result Run(int startLine);
    int Replacements() const { return m_replacements; }

private:
    CCrystalTextBuffer& m_buffer;
    TextBufferView* m_source;
    SpellChecker& m_checker;
    SpellPrompt& m_prompt;
    std::set<std::string> m_ignored;
    int m_replacements = 0;
};

}  // namespace orv
