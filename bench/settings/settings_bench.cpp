// Prints how long tavrune-kitmaker needs to find the stored block in a large executable, and
// what deciphering the block at start costs.
#include <benchmark/benchmark.h>

#include <random>

#include "tavrune/settings/settings.h"
#include "tavrune/settings/stamp.h"

namespace {

void BM_FindStoredBlock(benchmark::State& state) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(state.range(0)) << 20);
    std::mt19937 random(1);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    const auto block = tavrune::MakeStoredBlock({u"https://news/", u"https://base/", u"c"});
    std::copy(block.begin(), block.end(), image.begin() + image.size() / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavrune::FindStoredBlocks(image));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_FindStoredBlock)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_DecipherOwnBlock(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tavrune::Settings(0.0));
    }
}
BENCHMARK(BM_DecipherOwnBlock);

}  // namespace

BENCHMARK_MAIN();
