// The file batch tools on 10,000 files of one folder, each beside the command-line tools doing
// the same work in the same run:
//   RenameFiles    names by the template "*-x" and back            vs  perl rename through xargs
//   Organize       every file moved into another folder and back  vs  mv -n through xargs
//   FileProps      one modification time and read-only on, then off  vs  touch -d and chmod through xargs
// Each prints files per second.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/files/FileProps.h"
#include "batch/files/Organize.h"
#include "batch/files/RenameFiles.h"
#include "bench/SideBySide.h"

namespace {

// Runs three batch operations over one shared folder of empty files, each against a shell
// pipeline. TheFolder() creates the files once, and all six benchmarks work on them, so each
// iteration has to end with the files under their first names, in their first folder and writable
// again. An iteration that left them changed would break the next one and the benchmarks after it.
// PerSecond() therefore counts two changes per file: 20,000 for each iteration.
constexpr int kFiles = 10000;

struct Folder {
    std::string path;
    std::string other;  // the second folder of the moves
    std::vector<std::string> files;
    Folder() {
        std::string templ = (std::filesystem::temp_directory_path() / "orv-bench-batch-XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters, so it needs the string's
        // own writable buffer.
        if (!::mkdtemp(templ.data())) ORV_BENCH_FAIL();
        path = templ;
        other = path + "/moved";
        // Both folders lie under one root and so on one file system, where a move is a rename and
        // copies no data.
        std::filesystem::create_directory(path + "/files");
        std::filesystem::create_directory(other);
        for (int i = 0; i < kFiles; ++i) {
            // The names contain a space, which is why the pipelines below pass them separated by
            // null bytes (-print0 and -0).
            const std::string name = path + "/files/photo " + std::to_string(i) + ".dat";
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) ORV_BENCH_FAIL();
            ::close(fd);
            files.push_back(name);
        }
    }
    ~Folder() {
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void Shell(const std::string& command) {
    // The shell returns the status of the pipeline's last command, xargs, which is non-zero when a
    // command it started fails.
    if (std::system(command.c_str()) != 0) ORV_BENCH_FAIL();
}

// Each iteration changes every file twice (there and back).
void PerSecond(benchmark::State& state) {
    state.counters["files_per_s"] =
        benchmark::Counter(2.0 * kFiles * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RenameOurs(benchmark::State& state) {
    Folder& f = TheFolder();
    for (auto _ : state) {
        // The rows are rebuilt from the original paths in each iteration, which works because
        // RestoreRenames() has put the old names back by then.
        std::vector<orv::batch::RenameRow> rows;
        rows.reserve(f.files.size());
        for (const std::string& p : f.files) rows.push_back(orv::batch::RowFromPath(p));
        orv::batch::RenameSettings s;
        s.nameMask = "*-x";
        s.fileCount = rows.size();
        // The names have to be computed before ApplyRenames(), which gets nothing but the rows and
        // the file system.
        const orv::batch::RenamePass pass = orv::batch::ComputeNewNames(rows, s, orv::batch::DiskProbe());
        if (!pass.namesValid) ORV_BENCH_FAIL();
        if (orv::batch::ApplyRenames(rows, orv::batch::DiskRenameFs()).failed) ORV_BENCH_FAIL();
        orv::batch::RestoreRenames(rows, rows.size(), orv::batch::DiskRenameFs());
    }
    PerSecond(state);
}

void RenameReference(benchmark::State& state) {
    Folder& f = TheFolder();
    const std::string dir = f.path + "/files";
    for (auto _ : state) {
        // Turns "photo 7.dat" into "photo 7-x.dat"; the second command strips the "-x" again.
        // Changing into the folder first keeps the names short, so xargs fits more of them into
        // one command.
        Shell("cd '" + dir +
              "' && /usr/bin/find . -name '*.dat' -print0 | /usr/bin/xargs -0 /usr/bin/rename 's/\\.dat$/-x.dat/'");
        Shell("cd '" + dir +
              "' && /usr/bin/find . -name '*-x.dat' -print0 | /usr/bin/xargs -0 /usr/bin/rename 's/-x\\.dat$/.dat/'");
    }
    PerSecond(state);
}

// Prints nothing, but is the place where a failed move is noticed: OrganizeOurs() does not look at
// what OrganizeFiles() returns.
struct Quiet : orv::batch::OrganizeObserver {
    void Step(size_t, const orv::batch::OrganizeStep& s) override {
        if (!s.ok) ORV_BENCH_FAIL();
    }
};

void OrganizeOurs(benchmark::State& state) {
    Folder& f = TheFolder();
    std::vector<std::string> moved;
    // The part from the last slash on is kept, so "files/photo 7.dat" becomes "moved/photo 7.dat".
    // These are the sources of the way back.
    for (const std::string& p : f.files) moved.push_back(f.other + p.substr(p.rfind('/')));
    for (auto _ : state) {
        orv::batch::OrganizeOptions there;
        there.pattern = "<File Name>";
        there.targetFolder = f.other;
        there.subfolder = 1;
        // The way back differs in its target folder alone, so the other options are copied.
        orv::batch::OrganizeOptions back = there;
        back.targetFolder = f.path + "/files";
        Quiet quiet;
        orv::batch::OrganizeFiles(f.files, there, false, quiet);
        orv::batch::OrganizeFiles(moved, back, false, quiet);
    }
    PerSecond(state);
}

void OrganizeReference(benchmark::State& state) {
    Folder& f = TheFolder();
    const std::string dir = f.path + "/files";
    for (auto _ : state) {
        // With -t the target comes before the files, so xargs can append as many names as fit; -n
        // keeps mv from overwriting a file.
        Shell("/usr/bin/find '" + dir + "' -type f -print0 | /usr/bin/xargs -0 /usr/bin/mv -n -t '" + f.other + "'");
        Shell("/usr/bin/find '" + f.other + "' -type f -print0 | /usr/bin/xargs -0 /usr/bin/mv -n -t '" + dir + "'");
    }
    PerSecond(state);
}

void PropsOurs(benchmark::State& state) {
    Folder& f = TheFolder();
    for (auto _ : state) {
        std::vector<orv::batch::PropRecord> records;
        records.reserve(f.files.size());
        for (const std::string& p : f.files) records.push_back(orv::batch::PropRecord{p, 0, 0, false});
        // Read-only goes on first and off last, which leaves the files writable for the next
        // iteration. The time is set in both passes, as the reference does with touch.
        for (bool readOnly : {true, false}) {
            orv::batch::PropChange change;
            // 1,700,000,000 seconds after the Unix epoch is 2023-11-14 22:13:20 UTC, the time
            // given to touch; it is scaled to ticks and shifted to the epoch of file times.
            change.mtime = orv::kFileTimeUnixEpoch + 1700000000ULL * orv::kFileTimeTicksPerSecond;
            change.readOnly = readOnly;
            if (orv::batch::ApplyPropChanges(records, change, orv::batch::DiskPropFs()) != 0) ORV_BENCH_FAIL();
        }
    }
    PerSecond(state);
}

void PropsReference(benchmark::State& state) {
    Folder& f = TheFolder();
    const std::string find = "/usr/bin/find '" + f.path + "/files' -type f -print0 | /usr/bin/xargs -0 ";
    for (auto _ : state) {
        // Files of mode 0644 become 0444 and then 0644 again, matching the true and false passes
        // of PropsOurs().
        for (const char* mode : {"a-w", "u+w"}) {
            Shell(find + "/usr/bin/touch -d '2023-11-14 22:13:20'");
            Shell(find + "/usr/bin/chmod " + mode);
        }
    }
    PerSecond(state);
}

}  // namespace

ORV_BENCH_PAIR(RenameFiles, RenameOurs, RenameReference);
ORV_BENCH_PAIR(Organize, OrganizeOurs, OrganizeReference);
ORV_BENCH_PAIR(FileProps, PropsOurs, PropsReference);
