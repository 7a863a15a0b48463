// Completing a file that a program killed while writing left without its
// EOF record: the whole records are kept, a record cut short is dropped,
// and the EOF record is appended, in place.
//
//   example_complete FILE    exit status 0 when FILE is complete (now or
//                            already), 1 when it cannot be completed
#include <csignal>
#include <cstdio>
#include <exception>

#include "excels/Completion.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ  // POSIX: a file-size limit is a write error to report, not the end
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (argc != 2) {
    std::fprintf(stderr, "usage: example_complete FILE\n");
    return 2;
  }
  const char* const fileName = argv[1];
  try {
    // [complete]
    const excels::TCompletion done = excels::CompleteFile(fileName);
    switch (done.plan.ending) {
      case excels::TEnding::kComplete: std::printf("was complete\n"); break;
      case excels::TEnding::kUnterminated:
      case excels::TEnding::kTorn:
        std::printf("completed: %zu cells kept in %zu records, %zu bytes of a cut record dropped\n",
                    done.cells, done.records, done.plan.tornBytes);
        break;
      case excels::TEnding::kDamaged:
      case excels::TEnding::kForeign:  // left as it was
        std::printf("not completed: %s\n", done.plan.problem.c_str());
        return 1;
    }
    // [complete]
  } catch (const std::exception& e) {  // cannot be opened, written or locked
    std::fprintf(stderr, "example_complete: %s\n", e.what());
    return 1;
  }
  return 0;
}
