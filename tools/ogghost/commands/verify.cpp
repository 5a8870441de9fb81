// verify over a library: the files and folders named, searched for Ogg
// files, verified several at a time, their rows printed in a fixed order as
// soon as each and every one before it is done, then a summary.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "hostkit/plugin_loader.h"
#include "tools/ogghost/batch/inputs.h"
#include "tools/ogghost/batch/pool.h"
#include "tools/ogghost/batch/report.h"
#include "tools/ogghost/batch/tally.h"
#include "tools/ogghost/cli/command_line.h"
#include "tools/ogghost/cli/interrupt.h"
#include "tools/ogghost/commands.h"
#include "tools/ogghost/render/json.h"
#include "tools/ogghost/render/progress.h"
#include "tools/ogghost/text/text.h"
#include "tools/ogghost/verify/verify_file.h"

namespace ogghost {

namespace {

// The most files verified at once, per processor.
constexpr size_t kJobsPerCore = 4;

// Whether --only-problems lists a file: one that fails, cannot be read, or
// has notes.
bool IsProblem(const VerifyResult& r) {
  return r.verdict == Verdict::kFail || r.verdict == Verdict::kError || !r.notes.empty();
}

// Files and folders (searched recursively for Ogg files); none: the
// example. `jobs` files at once; 0: one per processor. Rows are printed in
// the entries' order, each as soon as it and those before it are done;
// with `onlyProblems`, only those IsProblem lists.
int RunVerify(const Options& options, const std::vector<std::string>& paths, int jobs,
              bool onlyProblems) {
  const support::Plugin plugin = support::LoadPlugin(options.plugin);
  const std::vector<Entry> entries = CollectInputs(paths);
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  size_t workers = jobs > 0 ? static_cast<size_t>(jobs) : cores;
  workers = std::max<size_t>(1, std::min(workers, entries.size()));
  // More threads than this only wait on the disk and each other, and each
  // takes a stack and a decoder's memory.
  const size_t most = kJobsPerCore * cores;
  if (workers > most) {
    fmt::print(stderr, "ogghost: verify: -j {} capped at {}, {} per core\n", jobs, most,
               kJobsPerCore);
    workers = most;
  }
  int64_t totalBytes = 0;
  for (const Entry& e : entries) totalBytes += e.size;

  // Before the workers start: a signal then asks for the rows so far.
  const InterruptWatch watch;
  Results results(entries.size());
  const VerifyPool pool(plugin, entries, &results, workers);
  if (pool.started() < workers) {
    fmt::print(stderr,
               "ogghost: verify: the system started {} of {} threads; verifying {} at a time\n",
               pool.started(), workers, CountOf(static_cast<int64_t>(pool.started()), "file"));
  }
  size_t longest = 0;
  for (const Entry& e : entries) {
    longest = std::max(longest, TextColumns(TerminalText(e.input.label)));
  }
  const TableWidth width = WidthFor(TableColumns(), longest);
  if (!options.json) {
    fmt::print("{}", TitleRow(width));
    std::fflush(stdout);
  }
  Progress progress("verify", totalBytes, true);
  VerifyTally tally;
  Json files = Json::array();
  auto printTotals = [&](bool interrupted) {
    if (options.json) {
      PrintJson(VerifyDocument(files, tally, interrupted));
    } else {
      fmt::print("{}", SummaryText(tally, width.total));
    }
  };
  for (size_t printed = 0; printed < entries.size();) {
    const VerifyResult* r = results.Wait(printed, std::chrono::milliseconds(100));
    if (const int signal = watch.Caught(); signal != 0) {
      // The rows so far and their summary, then the end the signal asks for:
      // verify writes no file, so nothing is left to undo.
      progress.Done();
      fmt::print(stderr, "ogghost: verify interrupted after {} of {}\n", printed,
                 CountOf(static_cast<int64_t>(entries.size()), "file"));
      printTotals(true);
      std::fflush(stdout);
      EndBySignal(signal);
    }
    if (r != nullptr) {
      ++printed;
      tally.Count(*r, entries[printed - 1].folder);
      if (onlyProblems && !IsProblem(*r)) {
        // Counted in the summary, not listed.
      } else if (options.json) {
        files.push_back(VerifyJson(*r));
      } else {
        progress.Hide();
        fmt::print("{}", TableRow(width, *r));
        std::fflush(stdout);
      }
    }
    if (printed < entries.size()) {
      progress.Update(results.ReadSoFar(entries), entries[printed].input.label);
    }
  }
  progress.Done();
  printTotals(false);
  return tally.Ok() ? kExitOk : kExitFailure;
}

}  // namespace

Runner AddVerify(CLI::App* command) {
  struct Arguments {
    std::vector<std::string> paths;
    int jobs = 0;
    bool onlyProblems = false;
  };
  auto a = std::make_shared<Arguments>();
  command->add_option("PATHS", a->paths, "files and folders (searched recursively)")
      ->check(NotEmpty())
      ->type_name("");
  command
      ->add_option("-j,--jobs", a->jobs,
                   "files verified at once (default: one per core; at most 4 per core)")
      ->check(Count(1))
      ->type_name("N");
  command->add_flag("--only-problems", a->onlyProblems,
                    "list only the files that fail, cannot be read or have notes (the summary "
                    "counts every file)");
  return [a](const Options& options) {
    return RunVerify(options, a->paths, a->jobs, a->onlyProblems);
  };
}

}  // namespace ogghost
