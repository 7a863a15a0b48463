// Measures programs from the outside: the time from starting one to its
// window being mapped on the X server, and the program's peak resident set
// at that moment. Nothing in the programs is changed for it.
//
//   startup_probe [--runs=N] LABEL TITLE PROGRAM [LABEL TITLE PROGRAM ...]
//
// The first program is the baseline. Each run starts every program once,
// in turns, after one unmeasured start each (to warm the caches); the
// table gives medians and ratios to the baseline. Needs an X server
// without a window manager (e.g. xvfb-run), so that windows are mapped
// as children of the root window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "../PeakMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string label;
  std::string title;  // the caption of the window that counts as shown
  std::string path;
  std::vector<double> milliseconds;
  std::vector<double> peakMiB;
};

struct Sample {
  double milliseconds;
  double peakMiB;
};

std::string WindowTitle(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
    const Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        data && format == 8) {
      title.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) XFree(data);
    data = nullptr;
    if (!title.empty()) break;
  }
  return title;
}

double PeakMiB(pid_t pid) {
  return static_cast<double>(bench::PeakRssKiB(std::to_string(pid))) / 1024.0;
}

// Waits for the next X event, up to `deadline`; false on timeout.
bool NextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
  while (!XPending(display)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 100)));
  }
  XNextEvent(display, &event);
  return true;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

Sample Launch(Display* display, const Program& program) {
  XSync(display, True);  // drop what earlier programs left
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);  // the programs' chatter is no result
    ::execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  XEvent event;
  while (NextEvent(display, event, deadline)) {
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    const Clock::time_point shown = Clock::now();
    if (WindowTitle(display, event.xmap.window) != program.title) continue;
    const Sample sample{std::chrono::duration<double, std::milli>(shown - start).count(),
                        PeakMiB(pid)};
    Stop(pid);
    return sample;
  }
  Stop(pid);
  throw std::runtime_error(program.label + ": no window \"" + program.title + "\" within 20 s");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atoi(argv[i] + 7);
    } else if (i + 2 < argc) {
      programs.push_back({argv[i], argv[i + 1], argv[i + 2], {}, {}});
      i += 2;
    } else {
      std::fprintf(stderr, "usage: startup_probe [--runs=N] LABEL TITLE PROGRAM ...\n");
      return 2;
    }
  }
  if (programs.empty() || runs < 1) {
    std::fprintf(stderr, "usage: startup_probe [--runs=N] LABEL TITLE PROGRAM ...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup_probe: no X display (run it under xvfb-run)\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  try {
    for (const Program& program : programs) Launch(display, program);  // warm-up
    for (int run = 0; run < runs; ++run) {
      for (std::size_t k = 0; k < programs.size(); ++k) {
        Program& program = programs[(k + static_cast<std::size_t>(run)) % programs.size()];
        const Sample sample = Launch(display, program);
        program.milliseconds.push_back(sample.milliseconds);
        program.peakMiB.push_back(sample.peakMiB);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_probe: %s\n", e.what());
    return 1;
  }

  const double baseTime = Median(programs[0].milliseconds);
  const double baseMemory = Median(programs[0].peakMiB);
  std::printf("Start to window shown (mapped) and peak RSS by then, medians of %d runs\n\n", runs);
  std::printf("| program | time | time / %s | peak RSS | RSS / %s |\n", programs[0].label.c_str(),
              programs[0].label.c_str());
  std::printf("|---|---|---|---|---|\n");
  for (const Program& program : programs) {
    const double time = Median(program.milliseconds);
    const double memory = Median(program.peakMiB);
    std::printf("| %s | %.1f ms | %.2fx | %.1f MB | %.2fx |\n", program.label.c_str(), time,
                time / baseTime, memory, memory / baseMemory);
  }
  for (std::size_t k = 1; k < programs.size(); ++k) {
    const bool met = Median(programs[k].milliseconds) <= 1.5 * baseTime &&
                     Median(programs[k].peakMiB) <= 1.3 * baseMemory;
    std::printf("\nTarget for %s: within 1.5x the time and 1.3x the memory: %s\n\n",
                programs[k].label.c_str(), met ? "yes" : "NO");
  }
  XCloseDisplay(display);
  return 0;
}
