// Runs the benchmarks, then prints
//  - the cost per entry of the growth runs ("<what>/<entries>" with a per_entry_us counter), one
//    row per what and one column per size, so a cost that grows with the size shows at once;
//  - one table of every pair: the ratio of "<group>/ours" to "<group>/reference", with the
//    reference and the goal of the headline pairs (bench/headline.tsv, or $ORV_BENCH_HEADLINE).
// With $ORV_BENCH_RECORD set, the runs' times, errors and costs per entry are added to that file
// instead of printing the two tables; `--orv_table=FILE` prints the tables of such a file (the
// suite runs its benchmarks in several processes and prints one table at the end). A record file
// may also hold errors written by the suite for benchmarks whose process ended before them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/LocaleDates.h"

namespace {

struct Headline {
    std::string reference;
    std::string goal;
};

std::map<std::string, Headline> ReadHeadlines() {
    std::map<std::string, Headline> out;
    std::string path;
    if (const char* env = std::getenv("ORV_BENCH_HEADLINE")) path = env;
#ifdef ORV_SOURCE_DIR
    if (path.empty()) path = ORV_SOURCE_DIR "/bench/headline.tsv";
#endif
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string group;
        Headline h;
        if (std::getline(fields, group, '\t') && std::getline(fields, h.reference, '\t') &&
            std::getline(fields, h.goal))
            out[group] = h;
    }
    return out;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Reads the records of ORV_BENCH_RECORD files: tab-separated "time group side ms",
    // "error group message", "growth what size us" and "ran name" (every benchmark that reported).
    bool ReadRecords(const std::string& path) {
        std::ifstream in(path);
        if (!in) return false;
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
            if (f.size() == 4 && f[0] == "time")
                times_[f[1]][f[2]] = std::strtod(f[3].c_str(), nullptr);
            else if (f.size() == 3 && f[0] == "error")
                errors_.emplace(f[1], f[2]);  // the first error of a group is the one to show
            else if (f.size() == 4 && f[0] == "growth")
                growth_[f[1]][std::stoul(f[2])] = std::strtod(f[3].c_str(), nullptr);
        }
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        Record(runs);
    }

    void Record(const std::vector<Run>& runs) {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            if (record_) std::fprintf(record_, "ran\t%s\n", name.c_str());
            // Pairs run on wall time, whose runs the library names "<name>/real_time", or time
            // themselves ("<name>/manual_time").
            for (const std::string suffix : {"/real_time", "/manual_time"})
                if (name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    name.resize(name.size() - suffix.size());
            // A side that sets its own run time is named "<name>/min_time:2.000".
            if (const size_t setting = name.rfind("/min_time:"); setting != std::string::npos) name.resize(setting);
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string head = name.substr(0, slash), tail = name.substr(slash + 1);
            if (r.error_occurred) {
                if (tail == "ours" || tail == "reference") {
                    std::string message = tail + ": " + r.error_message;
                    for (char& c : message)
                        if (c == '\t' || c == '\n') c = ' ';
                    errors_[head] = message;
                    if (record_) std::fprintf(record_, "error\t%s\t%s\n", head.c_str(), message.c_str());
                }
                continue;
            }
            if (tail == "ours" || tail == "reference") {
                times_[head][tail] = r.GetAdjustedRealTime();
                if (record_)
                    std::fprintf(record_, "time\t%s\t%s\t%.17g\n", head.c_str(), tail.c_str(), r.GetAdjustedRealTime());
            }
            const auto perEntry = r.counters.find("per_entry_us");
            const bool sized = !tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos;
            if (perEntry != r.counters.end() && sized) {
                growth_[head][std::stoul(tail)] = perEntry->second.value;
                if (record_)
                    std::fprintf(record_, "growth\t%s\t%s\t%.17g\n", head.c_str(), tail.c_str(),
                                 perEntry->second.value);
            }
        }
        if (record_) std::fflush(record_);
    }

    // Each run is written as soon as it is reported, so the runs before a crash stay counted.
    void RecordTo(std::FILE* file) { record_ = file; }

    void PrintGrowth() const {
        if (growth_.empty()) return;
        std::printf("\nCost per entry (microseconds) by size\n");
        for (const auto& [what, sizes] : growth_) {
            std::printf("%-28s", what.c_str());
            for (const auto& [size, us] : sizes) std::printf("  %8lu: %7.3f", size, us);
            std::printf("\n");
        }
    }

    void PrintTable() const {
        const auto headlines = ReadHeadlines();
        std::printf("\n| pair | reference | ours/ref | goal |\n|---|---|---:|---|\n");
        std::map<std::string, bool> groups;
        for (const auto& [group, sides] : times_) groups[group] = true;
        for (const auto& [group, error] : errors_) groups[group] = true;
        int missed = 0;
        for (const auto& [group, present] : groups) {
            const auto h = headlines.find(group);
            const std::string reference = h != headlines.end() ? h->second.reference : "";
            const std::string goal = h != headlines.end() ? h->second.goal : "";
            const auto e = errors_.find(group);
            if (e != errors_.end()) {
                std::printf("| %s | %s | failed (%s) | %s |\n", group.c_str(), reference.c_str(), e->second.c_str(),
                            goal.c_str());
                continue;
            }
            const auto& sides = times_.at(group);
            const auto o = sides.find("ours"), f = sides.find("reference");
            if (o == sides.end()) continue;
            if (f == sides.end() || f->second <= 0) {
                std::printf("| %s | alone | %.3f ms | %s |\n", group.c_str(), o->second, goal.c_str());
                continue;
            }
            const double ratio = o->second / f->second;
            const bool numeric = !goal.empty() && (goal[0] >= '0' && goal[0] <= '9');
            const bool met = !numeric || ratio <= std::stod(goal);
            if (!met) ++missed;
            // Two decimals, or two significant digits for a ratio too small for them.
            std::printf(ratio >= 0.01 ? "| %s | %s | %.2f | %s%s |\n" : "| %s | %s | %.2g | %s%s |\n", group.c_str(),
                        reference.c_str(), ratio, numeric ? "<= " : "", (goal + (met ? "" : " (not met)")).c_str());
        }
        if (missed) std::printf("\n%d goal(s) not met\n", missed);
    }

private:
    std::FILE* record_ = nullptr;
    std::map<std::string, std::map<std::string, double>> times_;
    std::map<std::string, std::string> errors_;
    std::map<std::string, std::map<unsigned long, double>> growth_;
};

}  // namespace

int main(int argc, char** argv) {
    // As Orvix does at its start (archive listings convert many dates).
    orv::ReadTimeZoneOnce();
    RatioReporter reporter;
    const std::string tableFlag = "--orv_table=";
    if (argc == 2 && std::string(argv[1]).rfind(tableFlag, 0) == 0) {
        const std::string path = std::string(argv[1]).substr(tableFlag.size());
        if (!reporter.ReadRecords(path)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
            return 1;
        }
        reporter.PrintGrowth();
        reporter.PrintTable();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::FILE* record = nullptr;
    if (const char* path = std::getenv("ORV_BENCH_RECORD"); path && *path) {
        record = std::fopen(path, "a");
        if (!record) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path);
            return 1;
        }
        reporter.RecordTo(record);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!record) {
        reporter.PrintGrowth();
        reporter.PrintTable();
    } else {
        std::fclose(record);
    }
    benchmark::Shutdown();
    return 0;
}
