// SPDX-License-Identifier: Zlib
// Times the whole pipeline (scan, parse, check, layout, write) in process on
// generated descriptions, through the compiler's API: once with only the
// text asked for, as a build step asks, and once with the whole result
// (statements, places, facts, bytes), as the lint and the preview ask. Then
// measures the peak memory of the real executable on the same descriptions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen.h"
#include "quorvel_api.h"

namespace {

const long sizes[] = {15000, 60000, 240000};

void run_pipeline(benchmark::State &state, unsigned want)
{
  std::string input = generate_description(state.range(0));
  quorvel_result r;
  for (auto _ : state) {
    if (quorvel_compile_text_with("bench.a", input, want, &r) != 0) {
      state.SkipWithError(r.err.c_str());
      break;
    }
    benchmark::DoNotOptimize(r.out.data());
  }
  const std::string &out = r.out;
  double n = static_cast<double>(state.iterations());
  state.counters["in_MB/s"] = benchmark::Counter(n * static_cast<double>(input.size()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["out_MB/s"] = benchmark::Counter(n * static_cast<double>(out.size()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["in_MB"] = static_cast<double>(input.size()) / 1e6;
  state.counters["out_MB"] = static_cast<double>(out.size()) / 1e6;
}
void pipeline(benchmark::State &state) { run_pipeline(state, 0); }
void whole_result(benchmark::State &state) { run_pipeline(state, quorvel_want_all); }
BENCHMARK(pipeline)->Arg(sizes[0])->Arg(sizes[1])->Arg(sizes[2])->Unit(benchmark::kMillisecond);
BENCHMARK(whole_result)->Arg(sizes[0])->Arg(sizes[1])->Arg(sizes[2])->Unit(benchmark::kMillisecond);

// Peak resident memory of one run of the executable, in KiB. A child's
// peak counts what it held before exec too, so the run is started from a
// fresh, small image of this program ("--peak PATH"), not from this one.
long run_and_measure(const char *path)
{
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(QUORVEL_BIN, "quorvel", path, static_cast<char *>(nullptr));
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

long peak_kib(const char *path)
{
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl("/proc/self/exe", "quorvel_bench", "--peak", path, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char text[64] = {};
  ssize_t n = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return n > 0 ? atol(text) : -1;
}

void memory_table()
{
  printf("\n%-8s %10s %10s %12s %16s\n", "frames", "input MB", "output MB", "peak MB", "peak/(in+out)");
  for (long frames : sizes) {
    std::string input = generate_description(frames);
    quorvel_result r;
    quorvel_compile_text("bench.a", input, &r);
    const std::string &out = r.out;
    char path[] = "/tmp/quorvel-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
      return;
    close(fd);
    long kib = peak_kib(path);
    unlink(path);
    double in = static_cast<double>(input.size()) / 1e6, o = static_cast<double>(out.size()) / 1e6;
    double peak = static_cast<double>(kib) * 1024 / 1e6;
    printf("%-8ld %10.2f %10.2f %12.2f %16.2f\n", frames, in, o, peak, peak / (in + o));
  }
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc == 3 && std::string(argv[1]) == "--peak") {
    printf("%ld\n", run_and_measure(argv[2]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  memory_table();
  return 0;
}
