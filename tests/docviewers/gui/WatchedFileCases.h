// The cases of a document window watching its file: with "Notify file changes" on, the window
// says when another program deletes or renames its file; with it off, it keeps quiet. The option
// counts as it stands when the file changes, not as it stood when the file opened. Shared by the
// viewers' tests: each names its kind, how it registers it and a file it opens.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Viewers.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

// A window of the kind opened through the registry, as the program opens a file.
struct RegisteredWindow {
    RegisteredWindow(const orv::app::ViewerKindEntry& entry, const std::filesystem::path& file, uint32_t typeCode)
        : frame(new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(400, 300))) {
        doc = entry.makeDocument();
        doc->typeCode = typeCode;
        ok = doc->Open(file);
        if (ok) view = entry.makeView(*doc, frame);
        frame->Show();
    }
    ~RegisteredWindow() {
        // The view's window goes first: a paint between the document's end and the frame's
        // deferred end would read a freed document.
        frame->DestroyChildren();
        view.reset();
        doc.reset();
        frame->Destroy();
    }
    wxFrame* frame;
    std::unique_ptr<orv::app::ViewerDocument> doc;
    std::unique_ptr<orv::app::ViewerView> view;
    bool ok = false;
};

struct WatchedKind {
    orv::app::ViewerKind kind;
    uint32_t typeCode;
    std::string extension;  // with its dot
    std::string content;    // a file of the kind
    // Registers the kind with the given "Notify file changes" option.
    std::function<void(orv::app::ViewerRegistry&, std::function<bool()>)> registerKind;
};

// Runs the cases in `dir`; `shown` collects what the notifier said, `pump` runs pending events.
inline void CheckDeletedOrRenamedFileIsSaid(const WatchedKind& k, const std::filesystem::path& dir,
                                            std::vector<std::string>& shown, const std::function<void()>& pump) {
    const auto remove = [](const std::filesystem::path& p) { std::filesystem::remove(p); };
    const std::filesystem::path elsewhere = dir / ("elsewhere" + k.extension);
    const struct {
        const char* name;
        bool notifyAtOpen, notify;  // the option when the file opens, and when it changes
        std::function<void(const std::filesystem::path&)> change;
    } cases[] = {
        {"deleted", true, true, remove},
        {"renamed", true, true, [&](const std::filesystem::path& p) { std::filesystem::rename(p, elsewhere); }},
        {"deleted, notices off", false, false, remove},
        {"deleted, notices turned on after the file opened", false, true, remove},
        {"deleted, notices turned off after the file opened", true, false, remove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / ("watched \xC3\xA9" + k.extension);
        WriteFile(file, k.content);
        std::filesystem::remove(elsewhere);
        orv::app::ViewerRegistry registry;
        auto notify = std::make_shared<bool>(c.notifyAtOpen);
        k.registerKind(registry, [notify] { return *notify; });
        {
            RegisteredWindow window(registry[k.kind], file, k.typeCode);
            ASSERT_TRUE(window.ok);
            pump();
            shown.clear();
            *notify = c.notify;
            c.change(file);
            const std::string said = file.string() + "\n\nThis file has been deleted or renamed.";
            if (c.notify) {
                EXPECT_TRUE(PumpUntil([&] { return !shown.empty(); }));
                EXPECT_EQ(shown, std::vector<std::string>{said});
            } else {
                // The same change, watched by a window that notifies, is reported; this one stays quiet.
                orv::app::ViewerRegistry other;
                k.registerKind(other, [] { return true; });
                const auto witnessFile = dir / ("witness" + k.extension);
                WriteFile(witnessFile, k.content);
                RegisteredWindow witness(other[k.kind], witnessFile, k.typeCode);
                ASSERT_TRUE(witness.ok);
                std::filesystem::remove(witnessFile);
                EXPECT_TRUE(PumpUntil([&] { return !shown.empty(); }));
                EXPECT_EQ(shown.size(), 1u);
                for (const std::string& s : shown) EXPECT_EQ(s.find("watched"), std::string::npos) << s;
            }
        }
        pump();
    }
}

}  // namespace orv::test
