#include "common/Notifier.h"

#include <atomic>
#include <cstdio>

namespace orv {
namespace {

class ConsoleNotifier final : public Notifier {
public:
    void Show(NoticeKind kind, const std::string& text, const std::string& caption) override {
        const char* tag = kind == NoticeKind::Error ? "error" : kind == NoticeKind::Warning ? "warning" : "note";
        std::fprintf(stderr, "%s%s%s: %s\n", caption.c_str(), caption.empty() ? "" : " ", tag, text.c_str());
    }
    NoticeAnswer Ask(NoticeKind, const std::string&, NoticeButtons, NoticeAnswer fallback,
                     const std::string&) override {
        return fallback;
    }
    std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

ConsoleNotifier g_console;
std::atomic<Notifier*> g_current{nullptr};

}  // namespace

Notifier& GetNotifier() {
    Notifier* n = g_current.load();
    return n ? *n : g_console;
}

void SetNotifier(Notifier* notifier) { g_current.store(notifier); }

}  // namespace orv
