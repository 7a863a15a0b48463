// How fast the reader reads a large file, beside reading its bytes into
// memory (the limit: the reader cannot do with less) and beside
// python3-xlrd on the same file.
//
//   reader_bench [--dir=DIR] [--cells=N] [--runs=R] [--xlrd-runs=X]
//                [--xlscheck=PATH]
//
// Writes one file of N cells (default 1,000,000: texts, integers, numbers
// and dates in turn) to DIR (default /dev/shm, the page cache with no disk
// behind it), then times R runs (default 15) of the limit and the reader,
// interleaved, and X runs (default 3) of xlrd opening the file, timed
// inside Python so that its start-up is left out. Prints medians, the
// ratios and a verdict on each target:
//   the reader within 2x of the limit; at least 100x faster than xlrd.
//
// With --xlscheck, also the reader as a whole program: `xlscheck FILE`
// beside `cat FILE` on a file of 16,384 rows x 61 columns of NUMBER cells,
// R runs of each interleaved, CPU time (user + system) from the kernel's
// accounting of each child (wait4). Target: xlscheck within 2x of cat.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "PeakMemory.h"
#include "excels/Excels.h"
#include "excels/XlsReader.h"

namespace {

struct Options {
  std::string dir = "/dev/shm";
  long cells = 1'000'000;
  int runs = 15;
  int xlrdRuns = 3;
  std::string xlscheck;  // empty: no whole-program comparison
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> const char* {
      return arg.substr(0, name.size()) == name ? argv[i] + name.size() : nullptr;
    };
    if (const char* v = value("--dir="))
      options.dir = v;
    else if (const char* v = value("--cells="))
      options.cells = std::atol(v);
    else if (const char* v = value("--runs="))
      options.runs = std::atoi(v);
    else if (const char* v = value("--xlrd-runs="))
      options.xlrdRuns = std::atoi(v);
    else if (const char* v = value("--xlscheck="))
      options.xlscheck = v;
    else {
      std::fprintf(stderr,
                   "usage: reader_bench [--dir=DIR] [--cells=N] [--runs=R] [--xlrd-runs=X]"
                   " [--xlscheck=PATH]\n");
      std::exit(2);
    }
  }
  return options;
}

// What the window's users write: short texts, integers, numbers, dates.
void WriteFile(const std::string& path, long cells) {
  excels::TXlsFile xls;
  xls.SetBulkMode(true);
  xls.Open(path);
  for (long i = 0; i < cells; ++i) {
    const int row = static_cast<int>(i / 256 % 65536) + 1, column = static_cast<int>(i % 256) + 1;
    switch (i % 4) {
      case 0:
        xls.WriteString(row, column, excels::taLeftJustify, "cell " + std::to_string(i));
        break;
      case 1: xls.WriteInteger(row, column, static_cast<std::int32_t>(i % 70000)); break;
      case 2: xls.WriteNumber(row, column, static_cast<long double>(i) * 0.25L); break;
      default: xls.WriteDate(row, column, 45306.0 + static_cast<double>(i % 3000)); break;
    }
  }
  xls.Close();
}

// The limit: the whole file read into a freshly allocated buffer.
std::string ReadIntoMemory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0) bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU time of this thread and wall-clock time of one call, in ms.
struct Timing {
  std::vector<double> cpu, wall;
};

template <typename F>
void Time(Timing& timing, F&& run) {
  const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID), wall = Seconds(CLOCK_MONOTONIC);
  run();
  timing.cpu.push_back((Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu) * 1e3);
  timing.wall.push_back((Seconds(CLOCK_MONOTONIC) - wall) * 1e3);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// xlrd opening the file, timed inside Python: seconds per run, or empty
// when xlrd cannot be run.
std::vector<double> TimeXlrd(const std::string& path, int runs) {
  const std::string script =
      "import os, sys, time, xlrd\n"
      "log = open(os.devnull, \"w\")\n"
      "t = time.perf_counter()\n"
      "book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log,\n"
      "                          encoding_override=\"cp1252\")\n"
      "assert book.sheet_by_index(0).nrows > 0\n"
      "print(time.perf_counter() - t)\n";
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "'";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return {};
    double s = 0;
    const bool read = std::fscanf(out, "%lf", &s) == 1;
    if (::pclose(out) != 0 || !read) return {};
    seconds.push_back(s * 1e3);
  }
  return seconds;
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

// CPU time (user + system) of one run of `program file`, its output to
// /dev/null, in ms as the kernel accounts it; negative when it fails.
double ChildCpuMs(const std::string& program, const std::string& file) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execlp(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 127) {
    return -1;
  }
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// `xlscheck FILE` beside `cat FILE` on 16,384 x 61 NUMBER cells.
void CompareWholePrograms(const Options& options) {
  const std::string path =
      options.dir + "/reader-bench-numbers-" + std::to_string(::getpid()) + ".xls";
  {
    excels::TXlsFile xls;
    xls.SetBulkMode(true);
    xls.Open(path);
    for (int row = 1; row <= 16384; ++row) {
      for (int column = 1; column <= 61; ++column)
        xls.WriteNumber(row, column, row * 0.5L + column);
    }
    xls.Close();
  }
  const std::size_t bytes = ReadIntoMemory(path).size();
  std::vector<double> cat, xlscheck;
  for (int run = 0; run < options.runs; ++run) {
    auto timeCat = [&] { cat.push_back(ChildCpuMs("cat", path)); };
    auto timeXlscheck = [&] { xlscheck.push_back(ChildCpuMs(options.xlscheck, path)); };
    if (run % 2) {
      timeCat();
      timeXlscheck();
    } else {
      timeXlscheck();
      timeCat();
    }
  }
  std::remove(path.c_str());
  if (std::min(*std::min_element(cat.begin(), cat.end()),
               *std::min_element(xlscheck.begin(), xlscheck.end())) < 0) {
    std::printf("whole programs: not run (cat or %s failed)\n", options.xlscheck.c_str());
    return;
  }
  const double catCpu = Median(cat), xlscheckCpu = Median(xlscheck);
  std::printf(
      "\nwhole programs: %d NUMBER cells (16,384 rows x 61 columns), %.1f MB, in %s;\n"
      "CPU time (user + system) of each process, medians of %d interleaved runs\n",
      16384 * 61, static_cast<double>(bytes) / 1e6, options.dir.c_str(), options.runs);
  std::printf("%-28s %12.2f\n", "cat FILE > /dev/null", catCpu);
  std::printf("%-28s %12.2f\n", "xlscheck FILE > /dev/null", xlscheckCpu);
  std::printf("xlscheck / cat: %.2fx CPU\n", xlscheckCpu / catCpu);
  std::printf("verdict: xlscheck within 2x of cat (CPU): %s\n", Verdict(xlscheckCpu <= 2 * catCpu));
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const std::string path = options.dir + "/reader-bench-" + std::to_string(::getpid()) + ".xls";
  WriteFile(path, options.cells);

  Timing limit, reader;
  std::size_t fileBytes = 0, cellsRead = 0, sink = 0;
  for (int run = 0; run < options.runs; ++run) {
    // Alternate which goes first, so that neither always finds a warmer cache.
    auto timeLimit = [&] {
      Time(limit, [&] {
        const std::string bytes = ReadIntoMemory(path);
        fileBytes = bytes.size();
        sink += static_cast<unsigned char>(bytes[bytes.size() / 2]);
      });
    };
    auto timeReader = [&] {
      Time(reader, [&] { cellsRead = excels::ReadXlsFile(path).cells.size(); });
    };
    if (run % 2) {
      timeLimit();
      timeReader();
    } else {
      timeReader();
      timeLimit();
    }
  }
  const long peakKiB = bench::PeakRssKiB();
  const std::vector<double> xlrd = TimeXlrd(path, options.xlrdRuns);
  std::remove(path.c_str());

  const double limitCpu = Median(limit.cpu), readerCpu = Median(reader.cpu);
  const double limitWall = Median(limit.wall), readerWall = Median(reader.wall);
  std::printf("file: %zu cells, %.1f MB, in %s; medians of %d interleaved runs\n", cellsRead,
              static_cast<double>(fileBytes) / 1e6, options.dir.c_str(), options.runs);
  std::printf("%-28s %12s %12s\n", "", "CPU ms", "wall ms");
  std::printf("%-28s %12.2f %12.2f\n", "limit (bytes into memory)", limitCpu, limitWall);
  std::printf("%-28s %12.2f %12.2f\n", "reader (ReadXlsFile)", readerCpu, readerWall);
  std::printf("reader / limit: %.2fx CPU, %.2fx wall\n", readerCpu / limitCpu,
              readerWall / limitWall);
  std::printf("peak RSS of the process: %.1f MB (file %.1f MB)\n", peakKiB / 1024.0,
              static_cast<double>(fileBytes) / 1e6);
  std::printf("verdict: reader within 2x of the limit (wall): %s\n",
              Verdict(readerWall <= 2 * limitWall));
  if (xlrd.empty()) {
    std::printf("xlrd: not run (python3-xlrd missing?)\n");
  } else {
    const double xlrdWall = Median(xlrd);
    std::printf("%-28s %12s %12.2f  (median of %d, start-up of Python excluded)\n",
                "python3-xlrd open_workbook", "", xlrdWall, options.xlrdRuns);
    std::printf("xlrd / reader: %.0fx wall\n", xlrdWall / readerWall);
    std::printf("verdict: reader at least 100x faster than xlrd: %s\n",
                Verdict(xlrdWall >= 100 * readerWall));
  }
  if (!options.xlscheck.empty()) CompareWholePrograms(options);
  return sink == 42 ? 1 : 0;  // keeps the reads
}
