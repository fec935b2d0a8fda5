// What trusting the roots costs at start-up: installing the pool's source (what start-up does now)
// beside building the pool (the system bundle and the built-in roots parsed, which the first TLS
// connection now pays instead).
#include <benchmark/benchmark.h>

#include "certs/certs.h"
#include "net/net.h"

namespace {

void BM_InstallAtStart(benchmark::State& state) {
  for (auto _ : state) {
    certs::Install();
    benchmark::DoNotOptimize(&certs::Pool);
  }
}
BENCHMARK(BM_InstallAtStart);

void BM_BuildPool(benchmark::State& state) {
  auto where = certs::systemRoots();
  for (auto _ : state) {
    auto pool = certs::buildPool(where);
    benchmark::DoNotOptimize(pool.get());
  }
}
BENCHMARK(BM_BuildPool)->Unit(benchmark::kMillisecond);

}  // namespace
