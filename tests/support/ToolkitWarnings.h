// The toolkit's warnings and criticals caught in a gui test (a widget laid out at a negative size
// gives one). (Header only: the test support library itself has no toolkit.)
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace orv::test {

// The toolkit's warnings and criticals while it lives (a row of tabs laid out at a negative size
// is one); each is still printed as usual.
class ToolkitWarnings {
public:
    ToolkitWarnings() {
        // The log's writer can be set once in a process: it stays, and writes to the living catcher.
        static const bool installed = (g_log_set_writer_func(&Write, nullptr, nullptr), true);
        (void)installed;
        Current() = &said_;
    }
    ~ToolkitWarnings() { Current() = nullptr; }
    const std::vector<std::string>& Said() const { return said_; }

private:
    static std::vector<std::string>*& Current() {
        static std::vector<std::string>* current = nullptr;
        return current;
    }
    static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
        if (Current() && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))) {
            std::string domain, message;
            for (gsize i = 0; i < count; ++i) {
                const std::string key = fields[i].key;
                const auto* value = static_cast<const char*>(fields[i].value);
                const std::string text = !value                 ? std::string()
                                         : fields[i].length < 0 ? std::string(value)
                                                                : std::string(value, size_t(fields[i].length));
                if (key == "GLIB_DOMAIN") domain = text;
                if (key == "MESSAGE") message = text;
            }
            if (domain == "Gtk") Current()->push_back(message);
        }
        return g_log_writer_default(level, fields, count, data);
    }

    std::vector<std::string> said_;
};

}  // namespace orv::test
