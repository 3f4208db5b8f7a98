// Serving each embedded file as a page request does: decompression and content type included.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/assets/assets.hpp"

namespace {

void serve(benchmark::State& state, std::string key) {
  const shell::EmbeddedAssetTable& table = shell::embedded_assets();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = shell::serve_asset(table, key, "brelmora://localhost");
    if (!response) {
      state.SkipWithError(response.error().text().c_str());
      return;
    }
    bytes = response->body.size();
    benchmark::DoNotOptimize(response);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// One benchmark per stored file, named by its key, so a new file is measured without edits.
const bool registered = [] {
  for (const auto& [key, stored] : shell::embedded_assets().entries()) {
    benchmark::RegisterBenchmark(("serve" + key).c_str(), serve, key)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
