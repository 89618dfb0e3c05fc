#include <benchmark/benchmark.h>

// The entry of the benchmark programs that need nothing set up before
// their benchmarks run (kelvo_bench(... MAIN)).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
