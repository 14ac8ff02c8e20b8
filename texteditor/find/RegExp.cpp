// Compiler, matcher and expander of the editor's regular expressions (see RegExp.h).
//
// A compiled pattern is one doubly linked list of nodes kept in a vector (indices, not pointers).
// Groups and operators do not nest lists: bracket nodes, jumps and the exit nodes of operator
// constructs give the structure, so an operator applies to whatever element ends the list so far.
//
// What makes the matcher tricky:
//  - the single-element "|": after the left alternative matched, the right one (one element,
//    possibly a group or a chain of further "|") is skipped; that skip target is computed once at
//    compile time for every alternative end;
//  - groups keep the offsets of their FIRST visit on the successful path (the first pass of a
//    loop), so a slot is written only while it is unset and is unset again on backtracking;
//  - a loop pass that consumed nothing fails, so "(a*)*" cannot go round for ever;
//  - a loop over one consuming node ("a*", ".+", "[x]@") keeps one stack entry for all its
//    passes, so "a+" over a 10 MB line needs no memory per byte.
#include "texteditor/find/RegExp.h"

#include <array>
#include <cstring>
#include <vector>

namespace orv {

namespace {

// Node kinds.
enum : int {
    PN_NOTHING = 0,
    PN_JUMP = 1,
    PN_ALT_END = 2,
    PN_LINE_START = 3,
    PN_LINE_END = 4,
    PN_WORD_START = 5,
    PN_WORD_END = 6,
    PN_CASE_ON = 7,
    PN_CASE_OFF = 8,
    PN_END = 31,
    PN_ANY = 33,
    PN_SET = 34,
    PN_NOT_SET = 35,
    PN_LITERAL = 36,
    PN_SPACE = 37,
    PN_NOT_SPACE = 38,
    PN_UPPER = 39,
    PN_LOWER = 40,
    PN_DIGIT = 41,
    PN_NOT_DIGIT = 42,
    PN_WORD = 43,
    PN_NOT_WORD = 44,
    PN_BRACKET = 0x0100,
    PN_OPEN = 0x0200,
    PN_CLOSE = 0x0400,
    PN_GREEDY = 0x0800,  // on a bracket: capturing; on a head: greedy
    PN_OPERATOR = 0x1000,
};

inline bool IsConsuming(int kind) { return kind >= 32 && kind <= 63; }
inline bool IsBracket(int kind) { return (kind & PN_BRACKET) != 0 && (kind & PN_OPERATOR) == 0; }
inline bool IsHead(int kind) { return (kind & PN_OPERATOR) != 0; }
inline char HeadOperator(int kind) { return char(kind & 0xFF); }
inline bool IsLoopOperator(char op) { return op == '*' || op == '+' || op == '@' || op == '#'; }

// ASCII (C locale) character tests.
inline bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlnum(unsigned char c) { return IsAsciiUpper(c) || IsAsciiLower(c) || IsAsciiDigit(c); }
inline bool IsBlank4(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline unsigned char AsciiUpper(unsigned char c) { return IsAsciiLower(c) ? c - 32 : c; }
inline unsigned char AsciiLower(unsigned char c) { return IsAsciiUpper(c) ? c + 32 : c; }

// The value of one digit of a byte escape, tested on the upper-cased byte; -1 when it is none.
// Hexadecimal subtracts 7 above 9, so ":" to "@" pass as 3 to 9, as they always have.
int DigitValue(unsigned char c, int base) {
    int v = int(AsciiUpper(c)) - '0';
    if (base == 16 && v > 9) v -= 7;
    if (v < 0 || v >= base) return -1;
    return v;
}

// Reads `count` digits of `base` at text[i]; -1 when one is missing or wrong.
int ReadByteEscape(std::string_view text, size_t i, int base, int count) {
    if (i + size_t(count) > text.size()) return -1;
    int value = 0;
    for (int k = 0; k < count; ++k) {
        int d = DigitValue(static_cast<unsigned char>(text[i + k]), base);
        if (d < 0) return -1;
        value = value * base + d;
    }
    return value & 0xFF;
}

int SimpleEscapeByte(char c) {
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
    }
}

struct Node {
    int kind = PN_NOTHING;
    int prev = -1;
    int next = -1;
    int target = -1;  // jump and alternative-end target; a head's exit; an exit's head
    int skip = -1;    // alternative end: where matching continues after the right alternative
    int set = -1;     // set nodes: index into the bitmaps
    int loop = -1;    // jumps of a loop: its head
    unsigned char literal = 0;
    bool backJump = false;  // the jump that closes a loop pass
    bool simple = false;    // loop head whose element is one consuming node
};

using SetBitmap = std::array<unsigned char, 32>;

}  // namespace

class CompiledPattern {
public:
    std::vector<Node> nodes;
    std::vector<SetBitmap> sets;
    int first = -1;
    int groups = 0;
    // The bytes a match can start with, when every match must consume one of them first
    // (literals count in both cases); attempts elsewhere are skipped.
    bool hasStartSet = false;
    SetBitmap startSet{};
    // Bytes every match holds in a row; a text without them is not tried at all (empty: none).
    std::string required;
    bool requiredHasLetters = false;  // then the test needs a case-sensitive search
    // Literal bytes every match starts with (at least two, else empty).
    std::string prefix;
    // A loop over one consuming node that every match starts with ("[a-z]+x"): an attempt that
    // failed where the node matches fails again one byte on, so those starts are skipped.
    int leadLoop = -1;
};

void CompiledPatternDeleter::operator()(CompiledPattern* p) const { delete p; }

int PatternGroupCount(const CompiledPattern* pattern) { return pattern ? pattern->groups : 0; }

namespace {

// ---------------------------------------------------------------------------------------------
// Compiler

class PatternCompiler {
public:
    explicit PatternCompiler(std::string_view text) : m_text(text) {}

    PatternPtr Compile() {
        PatternPtr p(new CompiledPattern);
        m_p = p.get();
        if (!ParseAll()) return nullptr;
        Append(NewNode(PN_END));
        m_p->first = m_head;
        ComputeSkips();
        ComputeStartSet();
        ComputeShortcuts();
        return p;
    }

private:
    struct Level {
        int open;   // the opening bracket (-1 at the top level)
        int group;  // its number (0: plain group)
    };

    int NewNode(int kind) {
        m_p->nodes.push_back(Node{});
        m_p->nodes.back().kind = kind;
        return int(m_p->nodes.size()) - 1;
    }
    Node& N(int i) { return m_p->nodes[size_t(i)]; }
    // A jump of the loop `loop`; the back jump closes a pass, the other one enters the first.
    int NewJump(int target, int loop, bool back) {
        int j = NewNode(PN_JUMP);
        N(j).target = target;
        N(j).loop = loop;
        N(j).backJump = back;
        return j;
    }

    void Append(int n) {
        N(n).prev = m_tail;
        N(n).next = -1;
        if (m_tail >= 0)
            N(m_tail).next = n;
        else
            m_head = n;
        m_tail = n;
    }
    void InsertBefore(int before, int n) {
        int p = N(before).prev;
        N(n).prev = p;
        N(n).next = before;
        N(before).prev = n;
        if (p >= 0)
            N(p).next = n;
        else
            m_head = n;
    }
    void InsertAfter(int after, int n) {
        int nx = N(after).next;
        N(n).prev = after;
        N(n).next = nx;
        N(after).next = n;
        if (nx >= 0)
            N(nx).prev = n;
        else
            m_tail = n;
    }

    bool SequenceEmpty() const {
        int open = m_levels.empty() ? -1 : m_levels.back().open;
        return m_tail == open;
    }

    bool CloseGroup() {
        if (SequenceEmpty()) return false;  // "()" and "{}"
        Level lv = m_levels.back();
        m_levels.pop_back();
        Append(NewNode(lv.group ? (PN_BRACKET | PN_CLOSE | PN_GREEDY | lv.group) : (PN_BRACKET | PN_CLOSE)));
        return true;
    }

    bool ParseAll() {
        size_t i = 0;
        while (i < m_text.size()) {
            unsigned char c = static_cast<unsigned char>(m_text[i++]);
            switch (c) {
            case '(':
            case '{': {
                if (m_levels.size() >= size_t(kMaxPatternNesting)) return false;
                int group = 0;
                if (c == '(') {
                    if (m_p->groups >= kMaxPatternGroups) return false;
                    group = ++m_p->groups;
                }
                int n = NewNode(group ? (PN_BRACKET | PN_OPEN | PN_GREEDY | group) : (PN_BRACKET | PN_OPEN));
                Append(n);
                m_levels.push_back({n, group});
                break;
            }
            case ')':
            case '}':
                if (m_levels.empty()) return m_head >= 0;  // the rest of the text is ignored
                if (!CloseGroup()) return false;
                break;
            case '*':
            case '+':
            case '?':
            case '@':
            case '#':
            case '|':
                if (!ApplyRepeatOperator(char(c))) return false;
                break;
            case '^': Append(NewNode(PN_LINE_START)); break;
            case '$': Append(NewNode(PN_LINE_END)); break;
            case '<': Append(NewNode(PN_WORD_START)); break;
            case '>': Append(NewNode(PN_WORD_END)); break;
            case '.': Append(NewNode(PN_ANY)); break;
            case '[':
                if (!ParseCharClass(i)) return false;
                break;
            case '\\':
                if (!ParsePatternEscape(i)) return false;
                break;
            default: AppendLiteral(c); break;
            }
        }
        while (!m_levels.empty())
            if (!CloseGroup()) return false;
        return m_head >= 0;
    }

    void AppendLiteral(unsigned char c) {
        int n = NewNode(PN_LITERAL);
        N(n).literal = c;
        Append(n);
    }

    bool ParsePatternEscape(size_t& i) {
        if (i >= m_text.size()) return false;
        char c = m_text[i++];
        int b = SimpleEscapeByte(c);
        if (b >= 0) {
            AppendLiteral(static_cast<unsigned char>(b));
            return true;
        }
        int kind = -1;
        switch (c) {
        case 'N':
        case 'o':
        case 'x': {
            int base = c == 'N' ? 10 : c == 'o' ? 8 : 16;
            int count = c == 'x' ? 2 : 3;
            int v = ReadByteEscape(m_text, i, base, count);
            if (v < 0) return false;
            i += size_t(count);
            AppendLiteral(static_cast<unsigned char>(v));
            return true;
        }
        case 's': kind = PN_SPACE; break;
        case 'S': kind = PN_NOT_SPACE; break;
        case 'd': kind = PN_DIGIT; break;
        case 'D': kind = PN_NOT_DIGIT; break;
        case 'w': kind = PN_WORD; break;
        case 'W': kind = PN_NOT_WORD; break;
        case 'U': kind = PN_UPPER; break;
        case 'L': kind = PN_LOWER; break;
        case 'C': kind = PN_CASE_ON; break;
        case 'c': kind = PN_CASE_OFF; break;
        default: AppendLiteral(static_cast<unsigned char>(c)); return true;
        }
        Append(NewNode(kind));
        return true;
    }

    // Reads a set after "["; i is past the "[".
    bool ParseCharClass(size_t& i) {
        bool negated = false;
        if (i < m_text.size() && m_text[i] == '^') {
            negated = true;
            ++i;
        }
        SetBitmap bits{};
        auto add = [&](int b) { bits[size_t(b >> 3)] |= static_cast<unsigned char>(1u << (b & 7)); };
        auto addIf = [&](auto pred) {
            for (int b = 0; b < 256; ++b)
                if (pred(static_cast<unsigned char>(b))) add(b);
        };
        int pendingRangeStart = -1;  // a byte item followed by "-"
        int lastByte = -1;           // the byte item just read (may start a range)
        for (;;) {
            if (i >= m_text.size()) return false;
            unsigned char c = static_cast<unsigned char>(m_text[i++]);
            if (c == ']') {
                if (pendingRangeStart >= 0) return false;  // "[a-]"
                break;
            }
            int byte = -1;
            if (c == '\\') {
                if (i >= m_text.size()) return false;
                char e = m_text[i++];
                int simple = SimpleEscapeByte(e);
                if (simple >= 0) {
                    byte = simple;
                } else if (e == 'N' || e == 'o' || e == 'x') {
                    int base = e == 'N' ? 10 : e == 'o' ? 8 : 16;
                    int count = e == 'x' ? 2 : 3;
                    byte = ReadByteEscape(m_text, i, base, count);
                    if (byte < 0) return false;
                    i += size_t(count);
                } else {
                    bool isClass = true;
                    switch (e) {
                    case 's': addIf(IsBlank4); break;
                    case 'S': addIf([](unsigned char b) { return !IsBlank4(b); }); break;
                    case 'd': addIf(IsAsciiDigit); break;
                    case 'D': addIf([](unsigned char b) { return !IsAsciiDigit(b); }); break;
                    case 'w': addIf(IsAsciiAlnum); break;
                    case 'W': addIf([](unsigned char b) { return !IsAsciiAlnum(b); }); break;
                    case 'U': addIf(IsAsciiUpper); break;
                    case 'L': addIf(IsAsciiLower); break;
                    default:
                        isClass = false;
                        byte = static_cast<unsigned char>(e);
                        break;
                    }
                    if (isClass) {
                        if (pendingRangeStart >= 0) return false;  // a range cannot end in a class
                        lastByte = -1;
                        continue;
                    }
                }
            } else if (c == '-' && lastByte >= 0 && pendingRangeStart < 0) {
                pendingRangeStart = lastByte;
                lastByte = -1;
                continue;
            } else {
                byte = c;
            }
            if (pendingRangeStart >= 0) {
                if (byte < pendingRangeStart) return false;  // "[z-a]"
                for (int b = pendingRangeStart; b <= byte; ++b) add(b);
                pendingRangeStart = -1;
                lastByte = -1;
            } else {
                add(byte);
                lastByte = byte;
            }
        }
        int n = NewNode(negated ? PN_NOT_SET : PN_SET);
        N(n).set = int(m_p->sets.size());
        m_p->sets.push_back(bits);
        Append(n);
        return true;
    }

    bool ApplyRepeatOperator(char op) {
        if (SequenceEmpty()) return false;  // an operator at the start of the pattern or a group
        int last = m_tail;
        int first = last;
        if (IsBracket(N(last).kind)) {
            int depth = 0;
            for (int n = last;; n = N(n).prev) {
                if (n < 0) return false;
                int k = N(n).kind;
                if (IsBracket(k)) depth += (k & PN_CLOSE) ? 1 : -1;
                if (depth == 0) {
                    first = n;
                    break;
                }
            }
        }
        bool loop = IsLoopOperator(op);
        if (loop) {
            bool consuming = false;
            for (int n = first; n >= 0 && !consuming; n = N(n).next) consuming = IsConsuming(N(n).kind);
            if (!consuming) return false;  // "a**", "a?*", "^*"
        }
        bool greedy = op == '*' || op == '+' || op == '?' || op == '|';
        int head = NewNode(PN_OPERATOR | static_cast<unsigned char>(op) | (greedy ? PN_GREEDY : 0));
        int exitNode = NewNode(PN_NOTHING);
        N(head).target = exitNode;
        N(exitNode).target = head;
        bool simple = loop && first == last && IsConsuming(N(first).kind);
        N(head).simple = simple;
        switch (op) {
        case '*':
        case '@': {
            InsertBefore(first, head);
            int jump = NewJump(head, head, true);
            InsertAfter(last, jump);
            InsertAfter(jump, exitNode);
            break;
        }
        case '+':
        case '#': {
            InsertBefore(first, NewJump(first, head, false));
            InsertBefore(first, head);
            int jump2 = NewJump(head, head, true);
            InsertAfter(last, jump2);
            InsertAfter(jump2, exitNode);
            break;
        }
        case '?':
            InsertBefore(first, head);
            InsertAfter(last, exitNode);
            break;
        case '|': {
            InsertBefore(first, head);
            int altEnd = NewNode(PN_ALT_END);
            N(altEnd).target = head;
            InsertAfter(last, altEnd);
            InsertAfter(altEnd, exitNode);
            break;
        }
        default: return false;
        }
        m_tail = exitNode;
        return true;
    }

    // For every alternative end: where matching goes on once the left alternative has matched.
    // From the node after the construct's exit, one element is skipped: a chain of "|" constructs
    // as a whole, then a group (an opening bracket up to its match; a closing bracket up to the
    // next closing bracket that is not balanced after it), else one node.
    void ComputeSkips() {
        size_t count = m_p->nodes.size();
        std::vector<int> order;
        order.reserve(count);
        for (int n = m_head; n >= 0; n = N(n).next) order.push_back(n);
        // Bracket partners: match of an opening bracket; for a closing one, the closing bracket
        // of the group around it (-1 at the top level).
        std::vector<int> partner(count, -1);
        std::vector<int> openStack;
        std::vector<int> enclosingOpen(count, -1);
        for (int n : order) {
            int k = N(n).kind;
            if (!IsBracket(k)) continue;
            if (k & PN_OPEN) {
                openStack.push_back(n);
            } else if (!openStack.empty()) {
                int o = openStack.back();
                openStack.pop_back();
                partner[size_t(o)] = n;
                enclosingOpen[size_t(n)] = openStack.empty() ? -1 : openStack.back();
            }
        }
        std::vector<int> after(count, -1);  // where matching continues after skipping from node n
        for (size_t idx = order.size(); idx-- > 0;) {
            int n = order[idx];
            int k = N(n).kind;
            int result;
            if (IsHead(k) && HeadOperator(k) == '|') {
                int nx = N(N(n).target).next;
                result = nx >= 0 ? after[size_t(nx)] : -1;
            } else if (IsBracket(k)) {
                int reached = (k & PN_OPEN)                   ? partner[size_t(n)]
                              : enclosingOpen[size_t(n)] >= 0 ? partner[size_t(enclosingOpen[size_t(n)])]
                                                              : -1;
                result = reached >= 0 ? N(reached).next : -1;
            } else {
                result = N(n).next;
            }
            after[size_t(n)] = result;
        }
        for (int n : order) {
            if (N(n).kind != PN_ALT_END) continue;
            int exitNode = N(n).next;
            int nx = exitNode >= 0 ? N(exitNode).next : -1;
            N(n).skip = nx >= 0 ? after[size_t(nx)] : -1;
        }
    }

    // Follows the nodes every path must take from the start to the first consuming node. Plain
    // brackets, groups, case switches and the entry jump of "+" and "#" are passed; a choice or an
    // anchor on the way leaves the pattern without a start set.
    void ComputeStartSet() {
        SetBitmap& set = m_p->startSet;
        for (int n = m_head, guard = 0; n >= 0 && guard < 64; ++guard) {
            const Node& node = N(n);
            int k = node.kind;
            if (IsBracket(k) || k == PN_CASE_ON || k == PN_CASE_OFF) {
                n = node.next;
                continue;
            }
            if (k == PN_JUMP) {
                n = node.target;
                continue;
            }
            if (!IsConsuming(k)) return;
            for (int b = 0; b < 256; ++b) {
                unsigned char c = static_cast<unsigned char>(b);
                bool in;
                switch (k) {
                case PN_ANY: in = true; break;
                case PN_SET: in = (m_p->sets[size_t(node.set)][c >> 3] >> (c & 7)) & 1; break;
                case PN_NOT_SET: in = !((m_p->sets[size_t(node.set)][c >> 3] >> (c & 7)) & 1); break;
                case PN_LITERAL: in = AsciiUpper(c) == AsciiUpper(node.literal); break;
                case PN_SPACE: in = IsBlank4(c); break;
                case PN_NOT_SPACE: in = !IsBlank4(c); break;
                case PN_UPPER: in = IsAsciiUpper(c); break;
                case PN_LOWER: in = IsAsciiLower(c); break;
                case PN_DIGIT: in = IsAsciiDigit(c); break;
                case PN_NOT_DIGIT: in = !IsAsciiDigit(c); break;
                case PN_WORD: in = IsAsciiAlnum(c); break;
                case PN_NOT_WORD: in = !IsAsciiAlnum(c); break;
                default: in = true; break;
                }
                if (in) set[size_t(b >> 3)] |= static_cast<unsigned char>(1u << (b & 7));
            }
            m_p->hasStartSet = true;
            return;
        }
    }

    // The required bytes, the literal prefix and the leading loop. Patterns with a choice ("|") or
    // case switches get none of them.
    void ComputeShortcuts() {
        for (const Node& node : m_p->nodes) {
            int k = node.kind;
            if ((IsHead(k) && HeadOperator(k) == '|') || k == PN_ALT_END || k == PN_CASE_ON || k == PN_CASE_OFF) return;
        }
        // The longest run of literals on the path every match takes. Zero-width nodes keep a run
        // going; a loop, an optional element or another consuming node ends it.
        std::string run, best;
        auto flush = [&] {
            if (run.size() > best.size()) best = run;
            run.clear();
        };
        for (int n = m_head, guard = 0; n >= 0; ++guard) {
            if (guard > int(m_p->nodes.size())) return;
            const Node& node = N(n);
            int k = node.kind;
            if (k == PN_LITERAL) {
                run += char(node.literal);
                n = node.next;
            } else if (IsHead(k)) {
                flush();
                n = node.target;
            } else if (k == PN_JUMP) {
                if (node.backJump || node.loop < 0) return;
                flush();
                n = N(node.loop).target;  // the entry of "+" or "#": past the whole loop
            } else if (k == PN_END) {
                break;
            } else {
                if (IsConsuming(k)) flush();
                n = node.next;
            }
        }
        flush();
        m_p->required = best;
        for (char c : best)
            if (IsAsciiUpper(static_cast<unsigned char>(c)) || IsAsciiLower(static_cast<unsigned char>(c)))
                m_p->requiredHasLetters = true;

        int n = m_head;
        while (n >= 0 && IsBracket(N(n).kind) && (N(n).kind & PN_OPEN)) n = N(n).next;
        if (n < 0) return;
        std::string prefix;
        for (int l = n; l >= 0 && N(l).kind == PN_LITERAL; l = N(l).next) prefix += char(N(l).literal);
        if (n == m_head && prefix.size() >= 2) m_p->prefix = prefix;
        const Node& lead = N(n);
        if (IsHead(lead.kind) && lead.simple && IsLoopOperator(HeadOperator(lead.kind)))
            m_p->leadLoop = n;
        else if (lead.kind == PN_JUMP && !lead.backJump && lead.loop >= 0 && N(lead.loop).simple)
            m_p->leadLoop = lead.loop;
    }

    std::string_view m_text;
    CompiledPattern* m_p = nullptr;
    int m_head = -1;
    int m_tail = -1;
    std::vector<Level> m_levels;
};

// ---------------------------------------------------------------------------------------------
// Matcher

// One entry of the backtracking stack.
enum FrameType : uint32_t {
    F_GREEDY = 0,  // a greedy head's other choice: its exit
    F_LAZY = 1,    // a lazy head's other choice: its element
    F_PASS = 2,    // undo: a loop's pass-start position
    F_SLOT = 3,    // undo: a group slot back to unset
    F_SIMPLE = 4,  // the remaining choices of a loop over one consuming node
};

// MatchFrame::tag is node (or slot) << 4 | type << 1 | case flag.
using Frame = MatchFrame;

// Above this many stack entries a search ends as if its budget were spent (about 200 MB).
constexpr size_t kMaxFrames = size_t(1) << 24;

class Matcher {
public:
    Matcher(const CompiledPattern& p, const char* text, int length, int limit, PatternMatch& m, MatchBudget& budget)
        : m_p(p),
          m_text(reinterpret_cast<const unsigned char*>(text)),
          m_length(length),
          m_limit(limit),
          m_match(m),
          m_budget(budget),
          m_passStart(budget.passStart),
          m_stack(budget.frames) {
        m_passStart.assign(p.nodes.size(), -1);
        m_stack.clear();
    }

    // 1 match, 0 none, -1 budget spent. The slots are all unset before an attempt and stay so
    // after a failed one (backtracking unsets every slot it set).
    int Attempt(int pos, bool caseFlag) {
        m_stack.clear();
        int r = Run(m_p.first, pos, caseFlag);
        if (r == 1) {
            m_match.start[0] = pos;
            m_match.end[0] = m_endPos;
        } else if (r < 0) {
            m_match.Clear();
        }
        return r;
    }

    bool ConsumeOne(const Node& n, int pos, bool caseFlag) const {
        if (pos >= m_limit) return false;
        unsigned char c = m_text[pos];
        switch (n.kind) {
        case PN_ANY: return true;
        case PN_SET: return (m_p.sets[size_t(n.set)][c >> 3] >> (c & 7)) & 1;
        case PN_NOT_SET: return !((m_p.sets[size_t(n.set)][c >> 3] >> (c & 7)) & 1);
        case PN_LITERAL: return caseFlag ? c == n.literal : AsciiUpper(c) == AsciiUpper(n.literal);
        case PN_SPACE: return IsBlank4(c);
        case PN_NOT_SPACE: return !IsBlank4(c);
        case PN_UPPER: return IsAsciiUpper(c);
        case PN_LOWER: return IsAsciiLower(c);
        case PN_DIGIT: return IsAsciiDigit(c);
        case PN_NOT_DIGIT: return !IsAsciiDigit(c);
        case PN_WORD: return IsAsciiAlnum(c);
        case PN_NOT_WORD: return !IsAsciiAlnum(c);
        default: return false;
        }
    }

private:
    bool Pay(uint64_t steps = 1) {
        if (m_budget.left < steps) {
            m_budget.left = 0;
            m_budget.spent = true;
            return false;
        }
        m_budget.left -= steps;
        return true;
    }

    bool Push(uint32_t node, FrameType type, bool caseFlag, int pos, int aux) {
        if (m_stack.size() >= kMaxFrames) {
            m_budget.spent = true;
            return false;
        }
        m_stack.push_back(Frame{(node << 4) | (uint32_t(type) << 1) | (caseFlag ? 1u : 0u), pos, aux});
        return true;
    }

    void SetSlot(int slot, int pos, bool& ok) {
        int& s = slot < kPatternSlots ? m_match.start[slot] : m_match.end[slot - kPatternSlots];
        if (s != -1) return;
        s = pos;
        ok = Push(uint32_t(slot), F_SLOT, false, 0, 0);
    }

    void UnsetSlot(int slot) { (slot < kPatternSlots ? m_match.start[slot] : m_match.end[slot - kPatternSlots]) = -1; }

    // Runs a loop over one consuming node from its head: takes as many (greedy) or as few (lazy)
    // passes as allowed and leaves the other counts on the stack. Returns false to backtrack.
    bool EnterSimpleLoop(int head, int& pos, bool caseFlag, bool& fatal) {
        const Node& h = m_p.nodes[size_t(head)];
        char op = HeadOperator(h.kind);
        int minCount = (op == '+' || op == '#') ? 1 : 0;
        const Node& elem = m_p.nodes[size_t(h.next)];
        if (h.kind & PN_GREEDY) {
            int n = 0;
            while (ConsumeOne(elem, pos + n, caseFlag)) ++n;
            if (!Pay(uint64_t(n) + 1)) {
                fatal = true;
                return false;
            }
            if (n < minCount) return false;
            if (n > minCount && !Push(uint32_t(head), F_SIMPLE, caseFlag, pos, n)) {
                fatal = true;
                return false;
            }
            pos += n;
        } else {
            if (minCount == 1 && !ConsumeOne(elem, pos, caseFlag)) return false;
            if (!Push(uint32_t(head), F_SIMPLE, caseFlag, pos, minCount)) {
                fatal = true;
                return false;
            }
            pos += minCount;
        }
        return true;
    }

    int Run(int node, int pos, bool caseFlag) {
        const std::vector<Node>& nodes = m_p.nodes;
        for (;;) {
            bool fail = false;
            if (node < 0) {
                fail = true;
            } else {
                if (!Pay()) return -1;
                const Node& n = nodes[size_t(node)];
                int k = n.kind;
                if (IsConsuming(k)) {
                    if (ConsumeOne(n, pos, caseFlag)) {
                        ++pos;
                        node = n.next;
                    } else {
                        fail = true;
                    }
                } else if (IsHead(k)) {
                    char op = HeadOperator(k);
                    bool loop = IsLoopOperator(op);
                    if (n.simple) {
                        bool fatal = false;
                        if (EnterSimpleLoop(node, pos, caseFlag, fatal))
                            node = n.target;
                        else if (fatal)
                            return -1;
                        else
                            fail = true;
                    } else if (k & PN_GREEDY) {
                        if (!Push(uint32_t(node), F_GREEDY, caseFlag, pos, loop ? m_passStart[size_t(node)] : 0))
                            return -1;
                        if (loop) m_passStart[size_t(node)] = pos;
                        node = n.next;
                    } else {
                        if (!Push(uint32_t(node), F_LAZY, caseFlag, pos, 0)) return -1;
                        node = n.target;
                    }
                } else if (IsBracket(k)) {
                    if (k & PN_GREEDY) {
                        int group = k & 0xFF;
                        bool ok = true;
                        SetSlot((k & PN_OPEN) ? group : kPatternSlots + group, pos, ok);
                        if (!ok) return -1;
                    }
                    node = n.next;
                } else {
                    switch (k) {
                    case PN_NOTHING: node = n.next; break;
                    case PN_JUMP:
                        if (n.loop >= 0 && nodes[size_t(n.loop)].simple) {
                            // The entry jump of a "+" or "#" over one consuming node: the whole loop.
                            bool fatal = false;
                            if (EnterSimpleLoop(n.loop, pos, caseFlag, fatal))
                                node = nodes[size_t(n.loop)].target;
                            else if (fatal)
                                return -1;
                            else
                                fail = true;
                            break;
                        }
                        if (n.backJump) {
                            if (m_passStart[size_t(n.loop)] == pos) {
                                fail = true;  // this pass consumed nothing
                                break;
                            }
                        } else if (n.loop >= 0) {
                            // The first pass of "+" and "#" is required, so it may be empty.
                            if (!Push(uint32_t(n.loop), F_PASS, false, 0, m_passStart[size_t(n.loop)])) return -1;
                            m_passStart[size_t(n.loop)] = -1;
                        }
                        node = n.target;
                        break;
                    case PN_ALT_END: node = n.skip; break;
                    case PN_LINE_START:
                        if (pos == 0)
                            node = n.next;
                        else
                            fail = true;
                        break;
                    case PN_LINE_END:
                        if (pos == m_length)
                            node = n.next;
                        else
                            fail = true;
                        break;
                    case PN_WORD_START:
                        if (pos >= m_length)
                            fail = true;
                        else if (pos == 0 || (IsAsciiAlnum(m_text[pos]) && !IsAsciiAlnum(m_text[pos - 1])))
                            node = n.next;
                        else
                            fail = true;
                        break;
                    case PN_WORD_END:
                        if (pos == 0)
                            fail = true;
                        else if (pos >= m_length || (!IsAsciiAlnum(m_text[pos]) && IsAsciiAlnum(m_text[pos - 1])))
                            node = n.next;
                        else
                            fail = true;
                        break;
                    case PN_CASE_ON:
                        caseFlag = true;
                        node = n.next;
                        break;
                    case PN_CASE_OFF:
                        caseFlag = false;
                        node = n.next;
                        break;
                    case PN_END: m_endPos = pos; return 1;
                    default: node = n.next; break;
                    }
                }
            }
            if (!fail) continue;
            // Backtrack to the newest choice.
            for (;;) {
                if (m_stack.empty()) return 0;
                Frame f = m_stack.back();
                m_stack.pop_back();
                uint32_t type = (f.tag >> 1) & 7;
                int fn = int(f.tag >> 4);
                bool fcase = (f.tag & 1) != 0;
                if (type == F_SLOT) {
                    UnsetSlot(fn);
                    continue;
                }
                if (type == F_PASS) {
                    m_passStart[size_t(fn)] = f.aux;
                    continue;
                }
                if (!Pay()) return -1;
                const Node& h = nodes[size_t(fn)];
                if (type == F_GREEDY) {
                    if (IsLoopOperator(HeadOperator(h.kind))) m_passStart[size_t(fn)] = f.aux;
                    node = h.target;
                    pos = f.pos;
                    caseFlag = fcase;
                    break;
                }
                if (type == F_LAZY) {
                    if (IsLoopOperator(HeadOperator(h.kind))) {
                        if (!Push(uint32_t(fn), F_PASS, false, 0, m_passStart[size_t(fn)])) return -1;
                        m_passStart[size_t(fn)] = f.pos;
                    }
                    node = h.next;
                    pos = f.pos;
                    caseFlag = fcase;
                    break;
                }
                // F_SIMPLE: the next count of passes.
                char op = HeadOperator(h.kind);
                int minCount = (op == '+' || op == '#') ? 1 : 0;
                int count = f.aux;
                if (h.kind & PN_GREEDY) {
                    --count;
                    if (count > minCount && !Push(uint32_t(fn), F_SIMPLE, fcase, f.pos, count)) return -1;
                } else {
                    if (!ConsumeOne(nodes[size_t(h.next)], f.pos + count, fcase)) continue;
                    ++count;
                    if (!Push(uint32_t(fn), F_SIMPLE, fcase, f.pos, count)) return -1;
                }
                node = h.target;
                pos = f.pos + count;
                caseFlag = fcase;
                break;
            }
        }
    }

    const CompiledPattern& m_p;
    const unsigned char* m_text;
    int m_length;
    int m_limit;
    PatternMatch& m_match;
    MatchBudget& m_budget;
    std::vector<int>& m_passStart;  // per loop head: where its current pass began (-1: none)
    std::vector<Frame>& m_stack;
    int m_endPos = 0;
};

}  // namespace

PatternPtr CompilePattern(std::string_view pattern) {
    if (pattern.empty()) return nullptr;
    // Node indices share a 32-bit word with the frame type on the backtracking stack.
    if (pattern.size() > (size_t(1) << 24)) return nullptr;
    PatternCompiler compiler(pattern);
    return compiler.Compile();
}

namespace {

// Whether `text` holds `needle` with ASCII letters compared without case. A search without case
// settles a line that lacks a required byte as fast as one with case, instead of trying every
// start (which for a nested loop such as "(a+)+c" takes more steps than the budget allows).
bool ContainsWithoutCase(const char* text, size_t size, std::string_view needle) {
    if (needle.size() > size) return false;
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    const unsigned char lower = AsciiLower(first), upper = AsciiUpper(first);
    const char* const last = text + (size - needle.size());
    for (const char* p = text; p <= last;) {
        const size_t left = size_t(last - p) + 1;
        const char* a = static_cast<const char*>(std::memchr(p, lower, left));
        if (upper != lower) {
            const char* b = static_cast<const char*>(std::memchr(p, upper, a ? size_t(a - p) : left));
            if (b) a = b;
        }
        if (!a) return false;
        size_t i = 1;
        while (i < needle.size() &&
               AsciiLower(static_cast<unsigned char>(a[i])) == AsciiLower(static_cast<unsigned char>(needle[i])))
            ++i;
        if (i == needle.size()) return true;
        p = a + 1;
    }
    return false;
}

}  // namespace

PatternResult ExecutePattern(const CompiledPattern* pattern, const char* text, int length, int start,
                             PatternMatch& match, bool matchCase, MatchBudget& budget, int limit) {
    match.Clear();
    if (!pattern || !text || length < 0) return PatternResult::NoMatch;
    if (limit < 0 || limit > length) limit = length;
    if (start < 0) start = 0;
    if (start > limit) return PatternResult::NoMatch;
    if (budget.spent) return PatternResult::OutOfSteps;
    const std::string& required = pattern->required;
    if (!required.empty()) {
        const bool exact = matchCase || !pattern->requiredHasLetters;
        if (exact ? !memmem(text + start, size_t(limit - start), required.data(), required.size())
                  : !ContainsWithoutCase(text + start, size_t(limit - start), required))
            return PatternResult::NoMatch;
    }
    Matcher m(*pattern, text, length, limit, match, budget);
    const Node& first = pattern->nodes[size_t(pattern->first)];
    auto attempt = [&](int pos) {
        int r = m.Attempt(pos, matchCase);
        return r;
    };
    // After a failed attempt at `pos`: the last start that is known to fail as well.
    const Node* leadElement =
        pattern->leadLoop >= 0 ? &pattern->nodes[size_t(pattern->nodes[size_t(pattern->leadLoop)].next)] : nullptr;
    auto lastFailing = [&](int pos) {
        if (leadElement)
            while (pos < limit && m.ConsumeOne(*leadElement, pos, matchCase)) ++pos;
        return pos;
    };
    if (first.kind == PN_LINE_START) {
        int r = attempt(start);
        return r == 1 ? PatternResult::Match : r < 0 ? PatternResult::OutOfSteps : PatternResult::NoMatch;
    }
    if (first.kind == PN_LITERAL && matchCase && !pattern->prefix.empty()) {
        const std::string& prefix = pattern->prefix;
        int pos = start;
        while (pos < limit) {
            const void* a = memmem(text + pos, size_t(limit - pos), prefix.data(), prefix.size());
            if (!a) break;
            int found = int(static_cast<const char*>(a) - text);
            int r = attempt(found);
            if (r == 1) return PatternResult::Match;
            if (r < 0) return PatternResult::OutOfSteps;
            pos = found + 1;
        }
        return PatternResult::NoMatch;
    }
    if (first.kind == PN_LITERAL) {
        unsigned char lit = first.literal;
        unsigned char other = matchCase ? lit : (IsAsciiUpper(lit) ? AsciiLower(lit) : AsciiUpper(lit));
        int pos = start;
        while (pos < limit) {
            const void* a = std::memchr(text + pos, lit, size_t(limit - pos));
            int found = a ? int(static_cast<const char*>(a) - text) : limit;
            if (other != lit) {
                const void* b = std::memchr(text + pos, other, size_t(found - pos));
                if (b) found = int(static_cast<const char*>(b) - text);
            }
            if (found >= limit) break;
            int r = attempt(found);
            if (r == 1) return PatternResult::Match;
            if (r < 0) return PatternResult::OutOfSteps;
            pos = found + 1;
        }
        return PatternResult::NoMatch;
    }
    if (pattern->hasStartSet) {
        const SetBitmap& set = pattern->startSet;
        const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
        for (int pos = start; pos < limit; ++pos) {
            if (!((set[t[pos] >> 3] >> (t[pos] & 7)) & 1)) continue;
            int r = attempt(pos);
            if (r == 1) return PatternResult::Match;
            if (r < 0) return PatternResult::OutOfSteps;
            pos = lastFailing(pos);
        }
        return PatternResult::NoMatch;
    }
    for (int pos = start; pos <= limit; ++pos) {
        int r = attempt(pos);
        if (r == 1) return PatternResult::Match;
        if (r < 0) return PatternResult::OutOfSteps;
        pos = lastFailing(pos);
    }
    return PatternResult::NoMatch;
}

PatternResult ExecutePattern(const CompiledPattern* pattern, const char* text, int length, int start,
                             PatternMatch& match, bool matchCase) {
    MatchBudget budget;
    budget.AddBytes(length > 0 ? size_t(length) : 0);
    return ExecutePattern(pattern, text, length, start, match, matchCase, budget);
}

// ---------------------------------------------------------------------------------------------
// Replacement

int ExpandReplacement(std::string_view replacement, std::string_view matchedText, const PatternMatch& match,
                      std::string& out) {
    out.clear();
    bool upperAll = false, lowerAll = false, upperNext = false, lowerNext = false;
    auto append = [&](std::string_view piece) {
        if (piece.empty()) return;
        size_t at = out.size();
        out.append(piece);
        for (size_t i = at; i < out.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(out[i]);
            if (upperAll)
                out[i] = char(AsciiUpper(c));
            else if (lowerAll)
                out[i] = char(AsciiLower(c));
        }
        if (upperNext)
            out[at] = char(AsciiUpper(static_cast<unsigned char>(out[at])));
        else if (lowerNext)
            out[at] = char(AsciiLower(static_cast<unsigned char>(out[at])));
        upperNext = lowerNext = false;
    };
    size_t i = 0;
    while (i < replacement.size()) {
        char c = replacement[i++];
        if (c != '\\') {
            append(std::string_view(&replacement[i - 1], 1));
            continue;
        }
        if (i >= replacement.size()) {
            out.clear();
            return -1;
        }
        char e = replacement[i++];
        if (e >= '0' && e <= '9') {
            int g = e - '0';
            int s = match.start[g], t = match.end[g];
            // A group that took no part in the match (an optional one) stands for no text.
            if (s < 0 || t < 0) continue;
            if (s > t || size_t(t) > matchedText.size()) {
                out.clear();
                return -1;
            }
            append(matchedText.substr(size_t(s), size_t(t - s)));
            continue;
        }
        char byte;
        switch (e) {
        case 'U': upperAll = true; continue;
        case 'L': lowerAll = true; continue;
        case 'E':
        case 'e': upperAll = lowerAll = false; continue;
        case 'u':
            upperNext = true;
            lowerNext = false;
            continue;
        case 'l':
            lowerNext = true;
            upperNext = false;
            continue;
        case 'a': byte = 7; break;
        case 'b': byte = 8; break;
        case 'n': byte = 10; break;
        case 'r': byte = 13; break;
        case 't': byte = 9; break;
        case 'd':
        case 'o':
        case 'x': {
            int base = e == 'd' ? 10 : e == 'o' ? 8 : 16;
            int count = e == 'x' ? 2 : 3;
            int v = ReadByteEscape(replacement, i, base, count);
            if (v < 0) {
                out.clear();  // a missing digit ends the expansion with an empty result
                return 0;
            }
            i += size_t(count);
            byte = char(v);
            break;
        }
        default: byte = e; break;
        }
        append(std::string_view(&byte, 1));
    }
    return 0;
}

}  // namespace orv

namespace orv {

int CheckReplacement(std::string_view replacement, int groups) {
    for (size_t i = 0; i < replacement.size();) {
        if (replacement[i++] != '\\') continue;
        if (i >= replacement.size()) return -1;
        const char e = replacement[i++];
        if (e >= '0' && e <= '9') {
            if (e - '0' > groups) return e - '0';
        } else if (e == 'd' || e == 'o' || e == 'x') {
            const int count = e == 'x' ? 2 : 3;
            if (ReadByteEscape(replacement, i, e == 'd' ? 10 : e == 'o' ? 8 : 16, count) >= 0) i += size_t(count);
        }
    }
    return 0;
}

}  // namespace orv
