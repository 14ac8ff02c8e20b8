#include "output/PrintTexts.h"

#include <cstdio>

#include "common/LocaleDates.h"
#include "common/NameForDisplay.h"
#include "common/ResourceText.h"
#include "output/Utf8Text.h"

namespace orv::output {

namespace {

// Fills %s and %d alike, in order of appearance, which is why numbers arrive as text. Inserted
// text is not scanned again, so a name containing "%s" stays whole; a third placeholder is
// dropped.
std::string Format1(unsigned id, const std::string& a, const std::string& b = {}) {
    std::string form = LoadResourceText(id);
    std::string out;
    const std::string* args[2] = {&a, &b};
    int next = 0;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size() && (form[i + 1] == 's' || form[i + 1] == 'd')) {
            if (next < 2) out += *args[next++];
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
}

}  // namespace

bool IsTemporaryPrintPath(const std::filesystem::path& path, const std::filesystem::path& tempFolder) {
    // The whole path is searched, so a folder with .TMP in its name counts as well.
    if (path.native().find(".TMP") != std::string::npos) return true;
    // An empty folder has no parts to compare, so without this line every path would pass as
    // temporary.
    if (tempFolder.empty()) return false;
    // Both paths are normalized as text only, without following links on disk. Comparing part by
    // part keeps /tmp/ab from counting as inside /tmp/a.
    const std::filesystem::path parent = path.lexically_normal().parent_path();
    const std::filesystem::path temp = tempFolder.lexically_normal();
    auto p = parent.begin();
    for (auto t = temp.begin(); t != temp.end(); ++t, ++p) {
        if (t->empty()) continue;  // a trailing separator
        if (p == parent.end() || *p != *t) return false;
    }
    return true;
}

std::string PrintDocumentName(const std::filesystem::path& path, JobKind kind,
                              const std::filesystem::path& tempFolder) {
    const bool temporary = IsTemporaryPrintPath(path, tempFolder);
    if (temporary && kind == JobKind::Picture) return LoadResourceText(80);
    std::string name = LoadResourceText(10870);
    if (!temporary)
        name += HeaderFileName(path);
    else
        name += LoadResourceText(kind == JobKind::FormattedText ? 58 : 169);
    return name;
}

std::string HeaderFileName(const std::filesystem::path& displayPath) {
    return orv::NameForDisplay(displayPath.filename().native());
}

HeaderTexts MakeHeaderTexts(const std::string& dateText, const std::filesystem::path& displayPath, int page) {
    return {LoadResourceText(8792) + dateText, LoadResourceText(8793) + HeaderFileName(displayPath),
            PageProgressText(page, false)};
}

std::string LocalizedDateText(const DateLocale& locale, std::time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    return locale.Format(locale.ShortDateFormat(), local);
}

std::string PageProgressText(int number, bool sheets) {
    return Format1(sheets ? 65455 : 18856, std::to_string(number));
}

std::string PrinterOnText(const std::string& destination, const std::string& device) {
    return Format1(3682, destination, device);
}

}  // namespace orv::output
