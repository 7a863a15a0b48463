// How fast the writer turns cells into a file, beside what the system
// allows and beside libxlsxwriter, and how much memory it needs.
//
//   writer_bench [--dir=DIR] [--cells=N] [--no-memory] [benchmark flags]
//
// Every benchmark writes the same N cells (default 1,000,000) of one kind to
// a file in DIR (default /dev/shm, i.e. the page cache with no disk behind
// it) and closes it. Beside the writer's two modes run the bytes it
// produces, encoded beforehand:
//   limit       streamed in 64 KiB writes: the system calls and the page
//               cache alone, the floor for the bulk mode;
//   per-record  one write per record: the floor for write-through.
// Repetitions run interleaved at random; the tables after the runs give
// medians and ratios from the one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemoryDisk.h"
#include "PeakMemory.h"
#include "excels/Excels.h"

// ---- peak of the live C++ heap, for the memory probe ----

namespace {
std::atomic<std::size_t> gHeapLive{0};
std::atomic<std::size_t> gHeapPeak{0};

void* TrackedAlloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const std::size_t live = gHeapLive += malloc_usable_size(p);
  std::size_t peak = gHeapPeak;
  while (live > peak && !gHeapPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void TrackedFree(void* p) {
  if (!p) return;
  gHeapLive -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return TrackedAlloc(size); }
void* operator new[](std::size_t size) { return TrackedAlloc(size); }
void operator delete(void* p) noexcept { TrackedFree(p); }
void operator delete[](void* p) noexcept { TrackedFree(p); }
void operator delete(void* p, std::size_t) noexcept { TrackedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { TrackedFree(p); }

namespace {

using testing_support::Bytes;

std::string gDir = "/dev/shm";
long gCells = 1'000'000;

std::string FilePath(const char* name) { return gDir + "/" + name; }

// ---- the cells ----

enum class Kind { kLabel, kInteger, kNumber, kDate, kColWidth };
constexpr Kind kKinds[] = {Kind::kLabel, Kind::kInteger, Kind::kNumber, Kind::kDate,
                           Kind::kColWidth};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kLabel: return "LABEL";
    case Kind::kInteger: return "INTEGER";
    case Kind::kNumber: return "NUMBER";
    case Kind::kDate: return "date";
    case Kind::kColWidth: return "COLWIDTH";
  }
  return "?";
}

// Values prepared beforehand and taken in turn, so that the calling loop
// costs next to nothing beside the writer.
constexpr std::size_t kValues = 1024;

struct Values {
  std::array<std::string, kValues> texts;
  std::array<std::int32_t, kValues> integers;
  std::array<long double, kValues> numbers;
  std::array<double, kValues> dates;
  std::array<std::uint8_t, kValues> widths;

  Values() {
    for (std::size_t i = 0; i < kValues; ++i) {
      texts[i] = "Item " + std::to_string(i * 7919);
      integers[i] = static_cast<std::int32_t>(i * 61 % 65536);
      numbers[i] = static_cast<long double>(i) * 0.5L;
      dates[i] = 45306.0 + static_cast<double>(i);  // 2024-01-15 on
      widths[i] = static_cast<std::uint8_t>(i);
    }
  }
};

const Values& TheValues() {
  static const Values values;
  return values;
}

// 250 cells a row, row after row: inside both writers' sheet limits.
constexpr int kColumns = 250;

struct CellPosition {
  int row = 1;
  int column = 1;
  void Next() {
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
};

template <Kind K>
void WriteCells(excels::TXlsFile& xls, long count) {
  const Values& v = TheValues();
  CellPosition at;
  for (long i = 0; i < count; ++i, at.Next()) {
    const std::size_t n = static_cast<std::size_t>(i) % kValues;
    if constexpr (K == Kind::kLabel) {
      xls.WriteString(at.row, at.column, excels::taLeftJustify, v.texts[n]);
    } else if constexpr (K == Kind::kInteger) {
      xls.WriteInteger(at.row, at.column, v.integers[n]);
    } else if constexpr (K == Kind::kNumber) {
      xls.WriteNumber(at.row, at.column, v.numbers[n]);
    } else if constexpr (K == Kind::kDate) {
      xls.WriteDate(at.row, at.column, v.dates[n]);
    } else {
      xls.SetColWidth(at.column, v.widths[n]);
    }
  }
}

void WriteCells(Kind kind, excels::TXlsFile& xls, long count) {
  switch (kind) {
    case Kind::kLabel: return WriteCells<Kind::kLabel>(xls, count);
    case Kind::kInteger: return WriteCells<Kind::kInteger>(xls, count);
    case Kind::kNumber: return WriteCells<Kind::kNumber>(xls, count);
    case Kind::kDate: return WriteCells<Kind::kDate>(xls, count);
    case Kind::kColWidth: return WriteCells<Kind::kColWidth>(xls, count);
  }
}

// ---- the writer, in either mode ----

void WriteFile(Kind kind, bool bulk, long count, const std::string& path) {
  excels::TXlsFile xls;
  xls.SetBulkMode(bulk);
  xls.Open(path);
  WriteCells(kind, xls, count);
  xls.Close();
}

void BM_Writer(benchmark::State& state, Kind kind, bool bulk) {
  const std::string path = FilePath(bulk ? "bench-bulk.xls" : "bench-through.xls");
  for (auto _ : state) WriteFile(kind, bulk, gCells, path);
  state.SetItemsProcessed(state.iterations() * gCells);
  ::unlink(path.c_str());
}

// ---- the floors: the same bytes, encoded beforehand ----

Bytes EncodedFile(Kind kind, long count) {
  testing_support::MemoryDisk disk;
  excels::TXlsFile xls(disk.Factory());
  xls.SetBulkMode(true);
  xls.Open("memory");
  WriteCells(kind, xls, count);
  xls.Close();
  return disk.File("memory");
}

// Where each write of `file` ends: every 64 KiB, or after every record.
std::vector<std::size_t> ChunkEnds(const Bytes& file, bool perRecord) {
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0; pos < file.size();) {
    const std::size_t record =
        excels::record::kRecordHeaderSize + excels::record::DecodeWord(&file[pos + 2]);
    pos = perRecord ? pos + record : std::min(pos + excels::kBulkBufferSize, file.size());
    ends.push_back(pos);
  }
  return ends;
}

void StreamFile(const Bytes& file, const std::vector<std::size_t>& ends, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  std::size_t pos = 0;
  for (std::size_t end : ends) {
    if (::write(fd, file.data() + pos, end - pos) != static_cast<ssize_t>(end - pos)) {
      throw std::runtime_error("cannot write " + path);
    }
    pos = end;
  }
  ::close(fd);
}

void BM_Floor(benchmark::State& state, Kind kind, bool perRecord) {
  const Bytes file = EncodedFile(kind, gCells);
  const std::vector<std::size_t> ends = ChunkEnds(file, perRecord);
  const std::string path = FilePath("bench-floor.xls");
  for (auto _ : state) StreamFile(file, ends, path);
  state.SetItemsProcessed(state.iterations() * gCells);
  ::unlink(path.c_str());
}

// ---- libxlsxwriter, constant memory mode, the same NUMBER cells ----

void WriteXlsx(long count, const std::string& path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = gDir.data();
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (!workbook) throw std::runtime_error("libxlsxwriter cannot create " + path);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  const Values& v = TheValues();
  CellPosition at;
  for (long i = 0; i < count; ++i, at.Next()) {
    worksheet_write_number(
        sheet, static_cast<lxw_row_t>(at.row - 1), static_cast<lxw_col_t>(at.column - 1),
        static_cast<double>(v.numbers[static_cast<std::size_t>(i) % kValues]), nullptr);
  }
  if (workbook_close(workbook) != LXW_NO_ERROR) {
    throw std::runtime_error("libxlsxwriter cannot write " + path);
  }
}

void BM_Xlsxwriter(benchmark::State& state) {
  const std::string path = FilePath("bench.xlsx");
  for (auto _ : state) WriteXlsx(gCells, path);
  state.SetItemsProcessed(state.iterations() * gCells);
  ::unlink(path.c_str());
}

// ---- collecting the medians ----

// Which clock a table uses: the writing thread's CPU time (user + system;
// steady on a shared machine) or the wall clock.
enum class Clock { kCpu, kWall };

const char* ClockName(Clock clock) {
  return clock == Clock::kCpu ? "CPU time of the writing thread (user + system)"
                              : "wall-clock time";
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) failed_ = true;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime() / unit;
        wall_[run.run_name.function_name] = run.GetAdjustedRealTime() / unit;
      }
    }
  }
  // Median seconds per file of the benchmark `name`; 0 when it did not run.
  double Seconds(const std::string& name, Clock clock) const {
    const auto& seconds = clock == Clock::kCpu ? cpu_ : wall_;
    auto it = seconds.find(name);
    return it == seconds.end() ? 0 : it->second;
  }
  bool Failed() const { return failed_; }

 private:
  std::map<std::string, double> cpu_, wall_;
  bool failed_ = false;
};

std::string Name(const char* design, Kind kind) {
  return std::string(design) + "/" + KindName(kind);
}

std::string Rate(double seconds) {
  if (seconds <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f M/s", static_cast<double>(gCells) / seconds / 1e6);
  return text;
}

std::string Ratio(double slower, double faster) {
  if (slower <= 0 || faster <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", slower / faster);
  return text;
}

const char* Verdict(bool met) { return met ? "yes" : "NO"; }

// Returns whether the targets are met.
bool PrintSpeedTable(const MedianReporter& r, Clock clock) {
  bool bulkMet = true, throughMet = true;
  std::printf(
      "\nCells per second, %ld cells a file, by %s, medians.\n"
      "Ratios are times over the limit's time, the last over the per-record floor's.\n\n",
      gCells, ClockName(clock));
  std::printf(
      "| cells | limit | bulk | bulk / limit | write-through | write-through / limit "
      "| per-record floor | write-through / floor |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (Kind kind : kKinds) {
    const double limit = r.Seconds(Name("limit", kind), clock);
    const double bulk = r.Seconds(Name("bulk", kind), clock);
    const double through = r.Seconds(Name("write-through", kind), clock);
    const double floor = r.Seconds(Name("per-record", kind), clock);
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", KindName(kind), Rate(limit).c_str(),
                Rate(bulk).c_str(), Ratio(bulk, limit).c_str(), Rate(through).c_str(),
                Ratio(through, limit).c_str(), Rate(floor).c_str(), Ratio(through, floor).c_str());
    // A file holds at most 256 column widths: COLWIDTH is reported but not
    // held to the bulk target.
    if (limit > 0 && bulk > 0 && kind != Kind::kColWidth) bulkMet &= bulk <= 1.5 * limit;
    if (floor > 0 && through > 0) throughMet &= through <= 1.3 * floor;
  }
  std::printf(
      "\nTargets: bulk within 1.5x of the limit for the cell records (LABEL, INTEGER,\n"
      "NUMBER, date; COLWIDTH reported only): %s; write-through within 1.3x of one\n"
      "write() per record: %s\n",
      Verdict(bulkMet), Verdict(throughMet));
  return bulkMet && throughMet;
}

bool PrintPeerTable(const MedianReporter& r, Clock clock) {
  const double bulk = r.Seconds(Name("bulk", Kind::kNumber), clock);
  const double through = r.Seconds(Name("write-through", Kind::kNumber), clock);
  const double xlsx = r.Seconds("libxlsxwriter/NUMBER", clock);
  if (bulk <= 0 || xlsx <= 0) return true;
  std::printf(
      "\nThe same %ld NUMBER cells beside libxlsxwriter %s, constant_memory (.xlsx),\n"
      "by %s, medians\n\n",
      gCells, LXW_VERSION, ClockName(clock));
  std::printf("| writer | time a file | libxlsxwriter's time / this |\n|---|---|---|\n");
  std::printf("| bulk | %.1f ms | %s |\n", bulk * 1e3, Ratio(xlsx, bulk).c_str());
  std::printf("| write-through | %.1f ms | %s |\n", through * 1e3, Ratio(xlsx, through).c_str());
  std::printf("| libxlsxwriter | %.1f ms | 1.00x |\n", xlsx * 1e3);
  const bool met = xlsx >= 40 * bulk;
  std::printf("\nTarget: bulk at least 40x faster than libxlsxwriter: %s\n", Verdict(met));
  return met;
}

// ---- memory: a fresh process per measurement ----

// Child mode: writes `count` NUMBER cells with `design` and prints its
// peak resident set (KiB) and the peak of its live C++ heap (bytes).
int MemoryProbe(const std::string& design, long count) {
  const std::string path = FilePath("bench-memory.xls");
  if (design == "libxlsxwriter") {
    WriteXlsx(count, path);
  } else {
    WriteFile(Kind::kNumber, design == "bulk", count, path);
  }
  ::unlink(path.c_str());
  std::printf("%ld %zu\n", bench::PeakRssKiB(), gHeapPeak.load());
  return 0;
}

struct Usage {
  long peakRssKiB = 0;
  long peakHeapBytes = 0;
};

Usage MeasureInChild(const std::string& design, long count) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    const std::string dir = "--dir=" + gDir;
    const std::string cells = std::to_string(count);
    ::execl("/proc/self/exe", "writer_bench", dir.c_str(), "--memory-probe", design.c_str(),
            cells.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char text[64] = {};
  const ssize_t n = ::read(out[0], text, sizeof text - 1);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Usage usage;
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%ld %ld", &usage.peakRssKiB, &usage.peakHeapBytes) != 2) {
    throw std::runtime_error("memory probe for " + design + " failed");
  }
  return usage;
}

bool PrintMemoryTable() {
  constexpr long kSmall = 100'000, kLarge = 1'000'000;
  std::printf(
      "\nMemory for 10^5 and 10^6 NUMBER cells, a fresh process each: peak RSS\n"
      "of the whole process, peak of the live C++ heap (libxlsxwriter allocates\n"
      "with malloc, which the heap column does not see)\n\n");
  std::printf("| writer | peak RSS 10^5 | peak RSS 10^6 | 10^6 / 10^5 | heap 10^5 | heap 10^6 |\n");
  std::printf("|---|---|---|---|---|---|\n");
  bool flat = true;
  for (const std::string design : {"write-through", "bulk", "libxlsxwriter"}) {
    const Usage small = MeasureInChild(design, kSmall);
    const Usage large = MeasureInChild(design, kLarge);
    const double ratio =
        static_cast<double>(large.peakRssKiB) / static_cast<double>(small.peakRssKiB);
    std::printf("| %s | %.1f MB | %.1f MB | %.2fx | %ld B | %ld B |\n", design.c_str(),
                static_cast<double>(small.peakRssKiB) / 1024.0,
                static_cast<double>(large.peakRssKiB) / 1024.0, ratio, small.peakHeapBytes,
                large.peakHeapBytes);
    if (design != "libxlsxwriter") {
      flat &= ratio < 1.05 && large.peakHeapBytes == small.peakHeapBytes;
    }
  }
  std::printf("\nTarget: memory flat in the number of cells (RSS within 5%%, the same heap): %s\n",
              Verdict(flat));
  return flat;
}

void RegisterBenchmarks() {
  std::vector<benchmark::internal::Benchmark*> all;
  for (Kind kind : kKinds) {
    all.push_back(benchmark::RegisterBenchmark(Name("limit", kind).c_str(), BM_Floor, kind, false));
    all.push_back(benchmark::RegisterBenchmark(Name("bulk", kind).c_str(), BM_Writer, kind, true));
    all.push_back(
        benchmark::RegisterBenchmark(Name("write-through", kind).c_str(), BM_Writer, kind, false));
    all.push_back(
        benchmark::RegisterBenchmark(Name("per-record", kind).c_str(), BM_Floor, kind, true));
  }
  all.push_back(benchmark::RegisterBenchmark("libxlsxwriter/NUMBER", BM_Xlsxwriter));
  for (auto* b : all) b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flags; the rest goes to Google Benchmark, after defaults that
  // keep the ratios steady: repetitions interleaved at random, medians.
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args{argv[0], repetitions, interleave, aggregates};
  bool memory = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--dir=", 0) == 0) {
      gDir = arg.substr(6);
    } else if (arg.rfind("--cells=", 0) == 0) {
      gCells = std::stol(arg.substr(8));
    } else if (arg == "--memory-probe" && i + 2 < argc) {
      return MemoryProbe(argv[i + 1], std::stol(argv[i + 2]));
    } else if (arg == "--no-memory") {
      memory = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  RegisterBenchmarks();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.Failed()) return 1;

  bool met = true;
  for (Clock clock : {Clock::kCpu, Clock::kWall}) {
    met &= PrintSpeedTable(reporter, clock);
    met &= PrintPeerTable(reporter, clock);
  }
  if (memory) met &= PrintMemoryTable();
  std::printf("\nAll targets met: %s\n", Verdict(met));
  return 0;
}
