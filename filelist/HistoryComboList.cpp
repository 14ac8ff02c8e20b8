/*
 * Keeps a newest-first list of text and data pairs and stores it as numbered profile values plus
 * one value for the current item. Add, Clear and Load each raise the revision; Save does not. Join
 * and Split define the stored form, and Load relies on Split undoing what Save wrote through Join.
 */
#include "filelist/HistoryComboList.h"

#include <algorithm>

#include "platform/profile/Profile.h"

namespace orv {

namespace {

// Folds only A to Z; other bytes, such as those of accented UTF-8 letters, must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

void HistoryComboList::Add(std::string text, std::string data) {
    // Trimmed before the comparison, so " *.txt " replaces an existing "*.txt" instead of standing
    // beside it.
    text = Trim(text);
    if (text.empty()) return;
    // Removing the equal item first makes a repeated entry move to the top. Text and data must
    // both match: the same text with other data stays as an item of its own.
    std::erase_if(items_, [&](const HistoryComboItem& i) {
        if (caseSensitive_) return i.text == text && i.data == data;
        return EqualNoCase(i.text, text) && EqualNoCase(i.data, data);
    });
    items_.insert(items_.begin(), HistoryComboItem{std::move(text), std::move(data)});
    if (items_.size() > kHistoryComboCapacity) items_.resize(kHistoryComboCapacity);
    selected_ = 0;
    ++revision_;
}

namespace {

// The percent sign is escaped too, or a text that really holds "%7C" would come back as a bar.
// "a|b%" is stored as "a%7Cb%25".
std::string EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '|')
            out += "%7C";
        else
            out += c;
    }
    return out;
}

// Decodes in one pass, so "%257C" becomes "%7C" and is not decoded again to a bar. Any other
// percent sign is kept as it stands.
std::string UnescapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else if (text.compare(i, 3, "%7C") == 0 || text.compare(i, 3, "%7c") == 0) {
            out += '|';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string HistoryComboList::Join(const HistoryComboItem& item) {
    return item.data.empty() ? EscapeText(item.text) : EscapeText(item.text) + "|" + item.data;
}

HistoryComboItem HistoryComboList::Split(const std::string& value) {
    // The first bar is the separator, because Join escapes those of the text. Later bars belong to
    // the data, which is stored unescaped.
    const size_t bar = value.find('|');
    if (bar == std::string::npos) return {UnescapeText(value), {}};
    return {UnescapeText(value.substr(0, bar)), value.substr(bar + 1)};
}

void HistoryComboList::Clear() {
    items_.clear();
    selected_ = -1;
    ++revision_;
}

void HistoryComboList::Load(const plat::Profile& profile) {
    items_.clear();
    selected_ = -1;
    // Items an earlier version kept under another name come back when there are none of ours.
    const std::string& prefix = !formerPrefix_.empty() && profile.GetString(section_, prefix_ + "0").empty() &&
                                        !profile.GetString(section_, formerPrefix_ + "0").empty()
                                    ? formerPrefix_
                                    : prefix_;
    for (size_t n = 0; n < kHistoryComboCapacity; ++n) {
        const std::string value = profile.GetString(section_, prefix + std::to_string(n));
        if (value.empty()) break;
        HistoryComboItem item = Split(value);
        // A value such as "|data" has no text and is skipped, but unlike an empty value it does
        // not end the loop.
        if (!item.text.empty()) items_.push_back(std::move(item));
    }
    const std::string current = profile.GetString(section_, prefix);
    if (!current.empty()) {
        const HistoryComboItem want = Split(current);
        // Compares text and data exactly, even in a list that ignores case. An edit text that
        // matches no item leaves the selection at -1.
        const auto it = std::find(items_.begin(), items_.end(), want);
        if (it != items_.end()) selected_ = int(it - items_.begin());
    }
    ++revision_;
}

void HistoryComboList::Save(plat::Profile& profile, const std::string& editText, int selected) const {
    plat::Profile::Batch batch(profile);
    // Numbers no longer used must not come back at the next load.
    profile.DeleteSection(section_);
    for (size_t n = 0; n < items_.size() && n < kHistoryComboCapacity; ++n)
        profile.WriteString(section_, prefix_ + std::to_string(n), Join(items_[n]));
    std::string current = EscapeText(editText);
    // The index is the caller's, not selected_. With the text "Docs" and a selected item whose
    // data is "/srv/docs", the current value becomes "Docs|/srv/docs".
    if (selected >= 0 && size_t(selected) < items_.size() && !items_[size_t(selected)].data.empty())
        current += "|" + items_[size_t(selected)].data;
    profile.WriteString(section_, prefix_, current);
}

}  // namespace orv
