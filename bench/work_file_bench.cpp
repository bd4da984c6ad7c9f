// Work-file access on a generated data set of 20,000 reflections of 96 steps:
// reading every record once (the yardstick), a full pass of next-reflection
// reads, a walk back from the end to the start, and a search for the last
// sequence number. Bytes per second are of the whole file per pass.
//
//   cmake -S . -B build-bench -DKALVORO_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target work_file_bench && build-bench/bench/work_file_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/work_file.h"
#include "records/records.h"
#include "textio/channels.h"

namespace {

using namespace kalvoro;
namespace kt = kalvoro::textio;

constexpr int32 REFLECTIONS = 20000;
constexpr int32 STEPS = 96;

std::string work_path() {
  const char* dir = std::getenv("TMPDIR");
  // The process's own name, so that two runs side by side never share it.
  return std::string(dir && *dir ? dir : "/tmp") + "/kalvoro_work_file_bench_" + std::to_string(::getpid()) + ".rfl";
}

// Writes the data set once per run and opens it on the work channel.
std::int64_t prepare() {
  static std::int64_t size = -1;
  if (size >= 0) return size;
  const std::string path = work_path();
  kt::open(UNIT::WORK, path, kt::OpenMode::NEW_OR_REPLACE);
  PROGRAM_STATE.TITLE = "BENCHMARK DATA SET";
  WRITE_STD_HEADER(UNIT::WORK);
  Vec<int32, MAX_STEPS> counts;
  for (int32 k = 1; k <= REFLECTIONS; ++k) {
    const float height = static_cast<float>((k * 7919) % 200000);
    for (int32 i = 1; i <= STEPS; ++i) {
      const float d = (static_cast<float>(i) - 48.5f) / 6.0f;
      counts(i) = 150 + static_cast<int32>(height / (1.0f + d * d)) + (k * i) % 13;
    }
    float tf = 1.0f;
    int32 status = 0;
    const Vec<int32, 3> hkl{{k % 13 - 6, (k / 13) % 25 - 12, k / 325}};
    const Vec<float, 4> angles{{5.0f + static_cast<float>(k % 5000) / 100.0f, 0.0f,
                                static_cast<float>(k % 180) - 90.0f, static_cast<float>(k % 360) - 180.0f}};
    WRITE_STD_REFLECTION(UNIT::WORK, status, k, hkl, 0.0f, angles, STEPS, 0.02f, tf, 0, k % 11 == 0 ? 'W' : 'N',
                         counts);
  }
  kt::close(UNIT::WORK);
  kt::open(UNIT::WORK, path, kt::OpenMode::READ_ONLY);
  struct stat st {};
  ::stat(path.c_str(), &st);
  size = st.st_size;
  // The open channel keeps the file readable; no run leaves it behind.
  std::remove(path.c_str());
  INSTRUMENT.WAVEL = Vec<float, 2>{{0.70930f, 0.71359f}};
  INSTRUMENT.PARITY = Vec<int32, 4>{{1, 1, 1, 1}};
  return size;
}

void BM_ReadEveryRecordOnce(benchmark::State& state) {
  const std::int64_t size = prepare();
  std::string line;
  for (auto _ : state) {
    kt::rewind(UNIT::WORK);
    std::int64_t n = 0;
    while (kt::read_record(UNIT::WORK, line, 120) == kt::ReadResult::OK) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_FullPassNext(benchmark::State& state) {
  const std::int64_t size = prepare();
  for (auto _ : state) {
    int32 status = 0;
    FIND_DATA_LINE(UNIT::WORK, status);
    int32 loaded = 0;
    for (;;) {
      status = READ_STATUS::QUIET;
      READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::NEXT, 0, Vec<int32, 3>{}, status);
      if (status != 0) break;
      ++loaded;
    }
    if (loaded != REFLECTIONS) state.SkipWithError("pass did not load every reflection");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_WalkBackFromTheEnd(benchmark::State& state) {
  const std::int64_t size = prepare();
  for (auto _ : state) {
    state.PauseTiming();
    int32 status = 0;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::BY_ISEQ, REFLECTIONS, Vec<int32, 3>{}, status);
    state.ResumeTiming();
    int32 loaded = 0;
    while (CURRENT_REFLECTION.ISEQ != 1) {
      status = 0;
      READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::PREVIOUS, 0, Vec<int32, 3>{}, status);
      if (status != 0) break;
      ++loaded;
    }
    if (loaded != REFLECTIONS - 1) state.SkipWithError("walk did not reach the first reflection");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_SearchLastSequenceNumber(benchmark::State& state) {
  const std::int64_t size = prepare();
  for (auto _ : state) {
    int32 status = 0;
    READ_STD_REFLECTION(UNIT::WORK, ACCESS_MODE::BY_ISEQ, REFLECTIONS, Vec<int32, 3>{}, status);
    if (status != 0 || CURRENT_REFLECTION.ISEQ != REFLECTIONS) state.SkipWithError("last reflection not found");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(BM_ReadEveryRecordOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPassNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackFromTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLastSequenceNumber)->Unit(benchmark::kMillisecond);

}  // namespace
