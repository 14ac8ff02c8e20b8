// The FTP site file and site tree beside references on the same input:
// - save and load of 10,000 sites in 500 folders against Info-ZIP's zip -P and unzip -P of the
//   same inner member (the archive work alone: ours also builds and walks the tree);
// - the merge of a 20,000-folder listing against the landed listing parser reading the same
//   20,000 lines: refreshes of a folder in the one tree a run keeps (FtpListingMerge), and the
//   first listing into a tree made for it (FtpListingFirstMerge; it touches fresh memory, so
//   the machine's page-fault cost weighs in: the faults a round are reported).
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "ftp/FtpSiteFile.h"
#include "ftp/FtpSiteTree.h"
#include "ftp/ListParser.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::ftp;

constexpr int kFolders = 500;
constexpr int kSites = 10000;
constexpr int kListingFolders = 20000;

void FillTree(FtpSiteTree& tree) {
    for (int f = 0; f < kFolders; ++f) {
        SiteItemId folder = tree.InsertPathItems("Group " + std::to_string(f / 25) + "/Folder " + std::to_string(f),
                                                 tree.Root(), nullptr);
        for (int s = 0; s < kSites / kFolders; ++s) {
            FtpSiteRecord r;
            r.name = "Site " + std::to_string(f) + "-" + std::to_string(s);
            r.address = "ftp" + std::to_string(s) + ".example.org/pub/" + std::to_string(f);
            r.user = "user" + std::to_string(s);
            r.port = 21;
            r.passive = 1;
            r.localFolder = "/home/user/Downloads/" + std::to_string(f);
            tree.InsertSite(r, folder);
        }
    }
}

struct SiteFiles {
    fs::path dir = orv::ProgramTempFolder() / "site-bench";
    fs::path ours = dir / "ours.kst";
    fs::path inner = dir / "sites";
    fs::path reference = dir / "reference.zip";
    SiteFiles() {
        fs::create_directories(dir);
        FtpSiteTree tree("FTP Neighborhood", "<root>");
        FillTree(tree);
        auto data = WriteSiteData(tree);
        std::ofstream(inner, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
};
SiteFiles& Files() {
    static SiteFiles files;
    return files;
}

void SiteFileOurs(benchmark::State& state) {
    SiteFiles& f = Files();
    FtpSiteTree tree("FTP Neighborhood", "<root>");
    FillTree(tree);
    for (auto _ : state) {
        if (!SaveSiteFile(f.ours, WriteSiteData(tree)).ok) state.SkipWithError("save failed");
        FtpSiteTree loaded("FTP Neighborhood", "<root>");
        if (LoadSiteFile(f.ours, loaded).read.sites != size_t(kSites)) state.SkipWithError("load failed");
    }
}

void SiteFileReference(benchmark::State& state) {
    SiteFiles& f = Files();
    for (auto _ : state) {
        fs::remove(f.reference);
        orv::RunProcess({"/usr/bin/zip", "-q", "-j", "-9", "-P", kDefaultSiteFileZipPassword, f.reference.string(),
                         f.inner.string()});
        int rc = -1;
        auto out = orv::RunProcessCapture(
            {"/usr/bin/unzip", "-p", "-P", kDefaultSiteFileZipPassword, f.reference.string()}, &rc);
        benchmark::DoNotOptimize(out);
    }
}

// Minor page faults of the whole process so far: fresh memory touched.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per round, paused parts included (the counter is read outside the loop).
void CountFaults(benchmark::State& state, long before) {
    state.counters["faults"] = benchmark::Counter(double(MinorFaults() - before), benchmark::Counter::kAvgIterations);
}

std::string ListingText() {
    std::string text;
    for (int k = 0; k < kListingFolders; ++k)
        text += "drwxr-xr-x    2 1000     1000         4096 Jan 01 12:00 folder" + std::to_string(k) + "\r\n";
    return text;
}

RemoteItemList FolderListing() {
    RemoteItemList listing;
    for (int k = 0; k < kListingFolders; ++k) {
        RemoteItem item;
        item.name = "folder" + std::to_string(k);
        item.isFolder = 1;
        listing.push_back(item);
    }
    return listing;
}

// One round: the folder listed with all its folders, then again with half of them gone (the
// prune path). The listings the merge takes over are made outside the measured time: the engine
// hands its parsed list over without a copy.
void MergeRound(benchmark::State& state, FtpSiteTree& tree, SiteItemId site, const RemoteItemList& listing) {
    state.PauseTiming();
    RemoteItemList full = listing;
    RemoteItemList half(listing.begin(), listing.begin() + kListingFolders / 2);
    state.ResumeTiming();
    tree.ApplyListing(site, "/", std::move(full));
    tree.ApplyListing(site, "/", std::move(half));
    benchmark::DoNotOptimize(tree.Count());
}

SiteItemId AddSite(FtpSiteTree& tree) {
    FtpSiteRecord r;
    r.name = "s";
    return tree.InsertSite(r, tree.Root());
}

// The program keeps one site tree for its run: each round refreshes the same folder, adding
// back the 10,000 folders the last round pruned.
void MergeOurs(benchmark::State& state) {
    const RemoteItemList listing = FolderListing();
    FtpSiteTree tree("FTP Neighborhood", "<root>");
    const SiteItemId site = AddSite(tree);
    const long faults = MinorFaults();
    for (auto _ : state) MergeRound(state, tree, site, listing);
    CountFaults(state, faults);
}

// A tree made and dropped every round: its nodes and the merge's tables are fresh memory.
void FirstMergeOurs(benchmark::State& state) {
    const RemoteItemList listing = FolderListing();
    const long faults = MinorFaults();
    for (auto _ : state) {
        FtpSiteTree tree("FTP Neighborhood", "<root>");
        MergeRound(state, tree, AddSite(tree), listing);
    }
    CountFaults(state, faults);
}

void MergeReference(benchmark::State& state) {
    const std::string text = ListingText();
    const ListClock clock = ListClock::At(1700000000);
    const long faults = MinorFaults();
    for (auto _ : state) {
        size_t count = 0;
        for (int pass = 0; pass < 2; ++pass) {
            size_t pos = 0;
            while (pos < text.size()) {
                size_t end = text.find("\r\n", pos);
                ListLineInfo info;
                count += ParseListLine(info, text.data() + pos, end - pos, clock);
                pos = end + 2;
            }
        }
        benchmark::DoNotOptimize(count);
    }
    CountFaults(state, faults);
}

}  // namespace

ORV_BENCH_PAIR(FtpSiteFile, SiteFileOurs, SiteFileReference);
ORV_BENCH_PAIR(FtpListingMerge, MergeOurs, MergeReference);
ORV_BENCH_PAIR(FtpListingFirstMerge, FirstMergeOurs, MergeReference);
