// Runs the benchmarks, then prints the ratio of each "<group>/ours" to its "<group>/reference".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.benchmark_name();
            size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            std::string group = name.substr(0, slash), side = name.substr(slash + 1);
            if (side == "ours" || side == "reference") times_[group][side] = r.GetAdjustedRealTime();
        }
    }
    void PrintRatios() const {
        std::printf("\n%-48s %12s\n", "side by side", "ours/ref");
        for (const auto& [group, sides] : times_) {
            auto o = sides.find("ours"), f = sides.find("reference");
            if (o == sides.end() || f == sides.end() || f->second <= 0) continue;
            std::printf("%-48s %12.3f\n", group.c_str(), o->second / f->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
