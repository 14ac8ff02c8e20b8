// Checks of an archive cut short, as the archive view lists it and as Unzip Files extracts it,
// shared by the readers' tests: a cut archive says once that it ends early, under its format's
// text; a whole one says nothing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archives/ArchiveListing.h"
#include "archives/UnzipRun.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace orv::archives::test {

// Lists `archive` with the messages kept: the entries listed (`read` expected).
inline ListingBlock ListCutArchive(const std::filesystem::path& archive, bool whole, size_t read, unsigned textId) {
    ShownNotices notices;
    orv::SetNotifier(&notices);
    ListingContext ctx;
    EXPECT_EQ(ListArchive(ctx, archive, kArchiveDetect), read > 0);
    orv::SetNotifier(nullptr);
    if (whole) {
        EXPECT_TRUE(notices.shown.empty());
    } else {
        EXPECT_EQ(notices.shown.size(), 1u);
        const std::string said = notices.shown.empty() ? std::string() : notices.shown[0];
        EXPECT_EQ(said.rfind(LoadResourceText(textId) + "\n", 0), 0u) << said;
        EXPECT_NE(said.find("ends early"), std::string::npos) << said;
    }
    auto block = ctx.TakeListingBlock();
    EXPECT_EQ(block ? block->size() : 0u, read);
    return block ? std::move(*block) : ListingBlock{};
}

struct CutExtraction {
    int result = 0;
    std::string detail;
    size_t extracted = 0;
};

// Extracts `archive` into `folder` as an Unzip run does: nothing is shown meanwhile (a failure is
// said once, in the run's result, naming the archive under the format's text).
inline CutExtraction ExtractCutArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                       bool whole, unsigned textId) {
    UnzipSettings settings;
    settings.folder = folder.string();
    ExtractRun run(settings, nullptr);
    ShownNotices notices;
    orv::SetNotifier(&notices);
    CutExtraction out;
    out.result = run.ExtractArchive(archive);
    orv::SetNotifier(nullptr);
    out.detail = run.ErrorDetail();
    out.extracted = run.Extracted();
    EXPECT_TRUE(notices.shown.empty());
    if (whole) {
        EXPECT_EQ(out.result, kUnzipOk) << out.detail;
    } else {
        EXPECT_EQ(out.detail.rfind(archive.filename().string() + ": " + LoadResourceText(textId), 0), 0u) << out.detail;
        EXPECT_NE(out.detail.find("ends early"), std::string::npos) << out.detail;
    }
    return out;
}

}  // namespace orv::archives::test
