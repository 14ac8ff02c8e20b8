/*
 * Turns the bytes of a dialog template into a DialogTemplate and decides how each control can be
 * drawn. ParseDialogTemplate takes the fields in stored order through one TemplateReader, whose
 * failure flag lets a run of reads be checked once at its end. ControlKindOf combines the name
 * from ControlClassName with the low style bits, and DialogCanBeShown refuses a dialog holding an
 * Unknown control. Parsing and showing are separate questions: a template may parse well and still
 * be refused.
 */
#include "docviewers/resources/DialogTemplate.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/text/Utf16Text.h"

namespace orv::docviewers {

namespace {

// Bounded reads over the template; the first failure sticks.
class TemplateReader {
public:
    // The reader borrows the bytes, so they must outlive it.
    explicit TemplateReader(std::span<const uint8_t> b) : b_(b) {}
    bool Ok() const { return ok_; }
    size_t Pos() const { return pos_; }
    uint8_t U8() {
        if (!Need(1)) return 0;
        return b_[pos_++];
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        // The low half needs its own statement: the two operands of | have no fixed order, and
        // both reads move pos_. Bytes 40 00 C8 80 give 0x0040, then 0x80C8, so 0x80C80040.
        const uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    // A UTF-16 string ended by a zero unit.
    std::string String() {
        // After the loop pos_ stands past the zero unit, hence the 2 taken off: "OK" at 10 ends
        // with pos_ at 16, and 4 bytes are converted. A failed U16 also gives 0 and ends the loop,
        // so ok_ must be tested before the text is used.
        const size_t start = pos_;
        while (ok_) {
            if (U16() == 0) break;
        }
        if (!ok_) return {};
        return plat::text::Utf16ToUtf8(b_.subspan(start, pos_ - 2 - start), false, false);
    }
    NameOrOrdinal NameOrOrd() {
        NameOrOrdinal n;
        if (!Need(2)) return n;
        // The marker is only peeked at here; without it the same two bytes are the first unit of a
        // string, or the lone zero that leaves the text empty.
        if (b_[pos_] == 0xFF && b_[pos_ + 1] == 0xFF) {
            pos_ += 2;
            n.isOrdinal = true;
            n.ordinal = U16();
        } else {
            n.text = String();
        }
        return n;
    }
    // Counted from the start of the template: 29 becomes 32, and 32 stays. The limit keeps pos_
    // within the bytes, without which the subtraction in Need would wrap to a huge number.
    void Align4() { pos_ = std::min(b_.size(), (pos_ + 3) & ~size_t(3)); }
    void Skip(size_t n) {
        if (Need(n)) pos_ += n;
    }

private:
    bool Need(size_t n) {
        // Comparing with what is left, rather than adding n to pos_, cannot overflow. Once ok_ is
        // false every later read fails too, even one that would fit.
        if (!ok_ || b_.size() - pos_ < n) ok_ = false;
        return ok_;
    }
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The sizes must match first, since std::equal takes the length from a alone. tolower is undefined
// for negative values, so each char passes through unsigned char.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Common-control classes a look-alike shows as a labelled box.
constexpr std::string_view kCommonControls[] = {
    "SysListView32",   "SysTreeView32",   "SysTabControl32",    "msctls_progress32", "msctls_trackbar32",
    "msctls_updown32", "msctls_hotkey32", "msctls_statusbar32", "SysAnimate32",      "SysDateTimePick32",
    "SysMonthCal32",   "SysIPAddress32",  "SysHeader32",        "SysLink",           "SysPager",
    "ToolbarWindow32", "ReBarWindow32",   "ComboBoxEx32",       "NativeFontCtrl",    "RICHEDIT",
    "RichEdit20A",     "RichEdit20W",     "RichEdit50W",        "RICHEDIT50W",       "tooltips_class32",
};

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes) {
    TemplateReader r(bytes);
    DialogTemplate t;
    uint16_t count = 0;
    // The extended form starts with a version word and then 0xFFFF, where the plain form has the
    // upper half of its style. The two forms also store style and extended style in opposite
    // order, here and in the items.
    if (bytes.size() >= 4 && bytes[2] == 0xFF && bytes[3] == 0xFF) {
        t.extended = true;
        if (r.U16() != 1) return std::nullopt;  // dlgVer
        r.U16();
        t.helpId = r.U32();
        t.exStyle = r.U32();
        t.style = r.U32();
    } else {
        t.style = r.U32();
        t.exStyle = r.U32();
    }
    count = r.U16();
    t.x = r.I16();
    t.y = r.I16();
    t.cx = r.I16();
    t.cy = r.I16();
    // Checked before the count is used, so a damaged header cannot make the reserve below large.
    if (!r.Ok() || count > kMaxDialogItems) return std::nullopt;
    t.menu = r.NameOrOrd();
    t.windowClass = r.NameOrOrd();
    t.caption = r.String();
    // DS_SETFONT, or DS_SHELLFONT which includes it.
    if (t.style & kDsSetFont) {
        t.hasFont = true;
        t.pointSize = r.U16();
        // The plain form stores only size and face; reading the three extra fields there would eat
        // the start of the face name.
        if (t.extended) {
            t.weight = r.U16();
            t.italic = r.U8() != 0;
            t.charset = r.U8();
        }
        t.face = r.String();
    }
    if (!r.Ok()) return std::nullopt;
    t.items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        // Aligned before each item and not after, so the last one needs no padding at the end of
        // the bytes.
        r.Align4();
        DialogItemTemplate item;
        if (t.extended) {
            item.helpId = r.U32();
            item.exStyle = r.U32();
            item.style = r.U32();
        } else {
            item.style = r.U32();
            item.exStyle = r.U32();
        }
        item.x = r.I16();
        item.y = r.I16();
        item.cx = r.I16();
        item.cy = r.I16();
        // The plain form has 16 bits for the id and they are not sign-extended: an id written as
        // -1 comes out as 65535 there, but as 0xFFFFFFFF in the extended form.
        item.id = t.extended ? r.U32() : r.U16();
        item.windowClass = r.NameOrOrd();
        item.title = r.NameOrOrd();
        item.extraBytes = r.U16();
        // A block running past the end fails here, and the whole template is then rejected rather
        // than returned with fewer items.
        r.Skip(item.extraBytes);
        if (!r.Ok()) return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

std::string ControlClassName(const NameOrOrdinal& cls) {
    if (!cls.isOrdinal) return cls.text;
    switch (cls.ordinal) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    // An ordinal outside the six gets a printable name, 0x86 giving "#134". That matches no class
    // in ControlKindOf, so such a control ends as Unknown.
    default: return "#" + std::to_string(cls.ordinal);
    }
}

DialogControlKind ControlKindOf(const DialogItemTemplate& item) {
    const std::string cls = ControlClassName(item.windowClass);
    if (EqualNoCase(cls, "Button")) {
        // The low four bits hold the button's type, the rest are flags: 0x50010001 gives 1, the
        // default button. Types not listed, such as owner-drawn 0xB, are shown as plain push
        // buttons.
        switch (item.style & 0xF) {
        case 1: return DialogControlKind::DefaultPushButton;
        case 2:
        case 3:
        case 5:
        case 6: return DialogControlKind::CheckBox;
        case 4:
        case 9: return DialogControlKind::RadioButton;
        case 7: return DialogControlKind::GroupBox;
        default: return DialogControlKind::PushButton;
        }
    }
    if (EqualNoCase(cls, "Edit")) return DialogControlKind::Edit;
    if (EqualNoCase(cls, "Static")) {
        // Static types need five bits: with four, the etched frame 0x12 would read as 2,
        // right-aligned text. 0x5000000E gives 0xE, a bitmap.
        const uint32_t type = item.style & 0x1F;
        if (type == 3 || type == 0xE) return DialogControlKind::StaticIcon;  // icon, bitmap
        if ((type >= 4 && type <= 9) || (type >= 0x10 && type <= 0x12)) return DialogControlKind::StaticFrame;
        return DialogControlKind::StaticText;
    }
    if (EqualNoCase(cls, "ListBox")) return DialogControlKind::ListBox;
    if (EqualNoCase(cls, "ComboBox")) return DialogControlKind::ComboBox;
    if (EqualNoCase(cls, "ScrollBar")) return DialogControlKind::ScrollBar;
    for (std::string_view known : kCommonControls)
        if (EqualNoCase(cls, known)) return DialogControlKind::CommonControl;
    return DialogControlKind::Unknown;
}

bool DialogCanBeShown(const DialogTemplate& t) {
    if (t.cx < 0 || t.cy < 0 || t.cx > kMaxDialogUnits || t.cy > kMaxDialogUnits) return false;
    if (!t.windowClass.Empty()) return false;  // a dialog of its own window class runs its code
    // One Unknown control refuses the whole dialog; a dialog without controls passes.
    return std::none_of(t.items.begin(), t.items.end(),
                        [](const DialogItemTemplate& i) { return ControlKindOf(i) == DialogControlKind::Unknown; });
}

}  // namespace orv::docviewers
