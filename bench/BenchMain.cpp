// The benchmarks' main. A benchmark binary that reads the test data is given the paths it reads
// (BRINVALE_BENCH_NEEDS, separated by ':'; bench/CMakeLists.txt) and stops, naming the first that is
// missing, before it measures a machine that could not boot.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The exit status CTest's SKIP_RETURN_CODE and cmake/testdata-gate.sh give a skip.
constexpr int kSkipped = 77;

std::string firstMissing(std::string_view paths) {
    while (!paths.empty()) {
        const size_t end = paths.find(':');
        const std::string path(paths.substr(0, end));
        if (!path.empty() && !std::filesystem::exists(path)) return path;
        if (end == std::string_view::npos) break;
        paths.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string missing = firstMissing(BRINVALE_BENCH_NEEDS);
    if (!missing.empty()) {
        std::cout << "skipped: test data not found: " << missing << '\n';
        return kSkipped;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
