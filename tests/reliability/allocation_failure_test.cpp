// One full road (probe, create, codec private twice, every packet, seeks,
// release) with each call of the media-description library, then each
// allocation of the plug-in, libogg and libvorbis, failing in turn. Every run
// must keep its promises, answer as the demuxer's state says, and leave no
// record and no allocation behind.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "testkit/library_test.h"
#include "testkit/recording_library.h"
#include "tests/reliability/alloc_hook.h"
#include "tests/reliability/guarded_plugin.h"

namespace reliability {
namespace {

using support::Library;
using support::MemoryHost;

// In a child process: where a crash happened, sent down the report pipe.
int g_reportChannel = -1;

void ReportCrash(int signal, siginfo_t* /*info*/, void* context) {
  const void* pc = nullptr;
#if defined(__x86_64__)
  pc = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  pc = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP]);
#else
  (void)context;
#endif
  Dl_info where;
  const char* name = "?";
  if (pc != nullptr && dladdr(pc, &where) != 0 && where.dli_fname != nullptr)
    name = where.dli_fname;
  const char* base = std::strrchr(name, '/');
  const std::string report = std::string("C") + (base != nullptr ? base + 1 : name) + " " +
                             (where.dli_sname != nullptr && pc != nullptr ? where.dli_sname : "");
  if (write(g_reportChannel, report.data(), report.size()) < 0) _exit(4);
  _exit(100 + signal);
}

void CatchCrashes(int channel) {
  g_reportChannel = channel;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = &ReportCrash;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
  sigaction(SIGABRT, &action, nullptr);
  sigaction(SIGFPE, &action, nullptr);
}

class AllocationFailure : public fixtures::LibraryTest {
 protected:
  static void SetUpTestSuite() {
    stream_ = new support::VorbisStream(support::EncodeVorbis({8000, 1, 3.0, 0.0f}));
    file_ = new Bytes(support::MakeVorbisFile(*stream_).bytes);
  }
  static void TearDownTestSuite() {
    delete stream_;
    delete file_;
  }

  // One road over a fresh host; the library's failures are set by the caller.
  Outcome Drive() {
    MemoryHost host(*file_);
    return RunRoad(&host, Road(), PacketsOf(*stream_));
  }

  // Records what a failing run did wrong, under its name.
  void Judge(const std::string& name, const Outcome& out) {
    for (const auto& what : out.broken) faults_.push_back(name + ": " + what);
    if (out.liveRecords != 0) {
      faults_.push_back(name + ": " + std::to_string(out.liveRecords) + " records left");
    }
    if (out.liveAllocations != 0) {
      faults_.push_back(name + ": " + std::to_string(out.liveAllocations) + " allocations left");
    }
  }

  void ReportFaults() {
    for (size_t i = 0; i < faults_.size() && i < 20; ++i) ADD_FAILURE() << faults_[i];
    EXPECT_EQ(faults_.size(), 0u);
  }

  static support::VorbisStream* stream_;
  static Bytes* file_;
  std::vector<std::string> faults_;
};

support::VorbisStream* AllocationFailure::stream_ = nullptr;
Bytes* AllocationFailure::file_ = nullptr;

TEST_F(AllocationFailure, TheRoadWithoutFailures) {
  const Outcome out = Drive();
  EXPECT_TRUE(out.broken.empty()) << out.broken.front();
  EXPECT_TRUE(out.probeDescribed);
  EXPECT_TRUE(out.described);
  EXPECT_EQ(out.duration, stream_->lastGranule * 10000000 / stream_->rate);
  ASSERT_EQ(out.codecPrivate.size(), 2u);
  EXPECT_EQ(out.codecPrivate[0], support::XiphLacing(*stream_));
  const std::vector<Bytes> all = PacketsOf(*stream_);
  ASSERT_GE(out.packets.size(), all.size());
  EXPECT_TRUE(std::equal(all.begin(), all.end(), out.packets.begin()));
  EXPECT_EQ(out.liveRecords, 0);
}

TEST_F(AllocationFailure, EachMediaDescriptionCallFailingInTurn) {
  const Outcome baseline = Drive();
  const std::map<std::string, int> counts = Library().callCounts;
  const int addPrograms = Library().CountOf("MFIAddProgram");

  int points = 0;
  for (const char* name :
       {"MFICreate", "MFIAddStream", "MFIClone", "MallocExtraData", "ZemoMalloc"}) {
    const auto it = counts.find(name);
    const int calls = it == counts.end() ? 0 : it->second;
    for (int n = 1; n <= calls; ++n) {
      support::ResetLibrary();
      Library().failAt[name] = n;
      const Outcome out = Drive();
      const std::string label = std::string(name) + " #" + std::to_string(n);
      Judge(label, out);
      // Only a failure of the probe's own work can cost the probe.
      if (!out.created) faults_.push_back(label + ": no demuxer");
      ++points;
    }
  }
  for (int n = 1; n <= addPrograms; ++n) {
    support::ResetLibrary();
    Library().failAt["MFIAddProgram"] = n;
    const Outcome out = Drive();
    Judge("MFIAddProgram #" + std::to_string(n), out);
    ++points;
  }
  Library().failAt.clear();
  std::printf("media-description failure points covered: %d\n", points);
  RecordProperty("failure_points", points);
  EXPECT_GE(points, 10);
  EXPECT_TRUE(baseline.broken.empty());
  ReportFaults();
}

// What the entries owe when the library fails at the points that decide
// them: the probe gives null, the demuxer answers as its state says.
TEST_F(AllocationFailure, OwedResultsAtTheDecidingCalls) {
  struct Case {
    const char* function;
    int call;
    bool probeDescribed, described, codecPrivate;
  };
  // Calls in road order: the probe opens first, then CreateDemuxer.
  const Case cases[] = {
      {"MFICreate", 1, false, true, true},         // the probe's description
      {"MFIClone", 1, false, true, true},          // the probe's copy
      {"MFICreate", 2, true, false, true},         // the demuxer's description
      {"MallocExtraData", 2, true, false, false},  // the demuxer's captured headers
      {"ZemoMalloc", 4, true, false, false},       // the demuxer's first header copy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.call));
    support::ResetLibrary();
    Library().failAt[c.function] = c.call;
    const Outcome out = Drive();
    EXPECT_TRUE(out.broken.empty());
    EXPECT_EQ(out.probeDescribed, c.probeDescribed);
    ASSERT_TRUE(out.created);
    EXPECT_EQ(out.described, c.described);
    EXPECT_EQ(out.bufferSize, kSampleBufferSize);
    EXPECT_EQ(out.codecPrivate.size(), c.codecPrivate ? 2u : 0u);
    if (!c.codecPrivate) {
      // Rejected: no duration, so every seek answers 0, and the reader still
      // delivers the file from byte 0.
      EXPECT_EQ(out.duration, 0);
      for (Time100ns t : out.seeks) EXPECT_EQ(t, 0);
      EXPECT_FALSE(out.packets.empty());
    } else {
      EXPECT_GT(out.duration, 0);
    }
    EXPECT_EQ(out.liveRecords, 0);
  }
}

// libvorbis does not check every allocation it makes while it parses the
// headers (the comment header's strings, for one), and dereferences the null
// it gets. Those points end the process whatever the plug-in does, so each
// point runs in a child process of its own: a crash is allowed only where the
// allocation that failed was libvorbis's, and is counted.
TEST_F(AllocationFailure, EachAllocationOfThePlugInAndItsLibrariesFailingInTurn) {
  if (!alloc_hook::Available()) GTEST_SKIP() << "no allocation hook in this build";
  alloc_hook::Arm(0);
  const Outcome baseline = Drive();
  const long total = alloc_hook::Disarm();
  Judge("no failure", baseline);
  std::vector<std::string> callers(static_cast<size_t>(total) + 1);
  std::map<std::string, long> byCaller, crashesByCaller, crashSites;
  for (long i = 1; i <= total; ++i) {
    callers[static_cast<size_t>(i)] = alloc_hook::Caller(i);
    ++byCaller[callers[static_cast<size_t>(i)]];
  }

  long reached = 0, crashes = 0;
  for (long i = 1; i <= total; ++i) {
    const std::string& caller = callers[static_cast<size_t>(i)];
    const std::string label = "allocation #" + std::to_string(i) + " (" + caller + ")";
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(channel[0]);
      CatchCrashes(channel[1]);
      support::ResetLibrary();
      alloc_hook::Arm(i);
      const Outcome out = Drive();
      alloc_hook::Disarm();
      std::string report = alloc_hook::Failed() ? "R" : "-";
      for (const auto& what : out.broken) report += what + "; ";
      if (out.liveRecords != 0) report += std::to_string(out.liveRecords) + " records left; ";
      if (out.liveAllocations != 0) {
        report += std::to_string(out.liveAllocations) + " allocations left; ";
      }
      const ssize_t written = write(channel[1], report.data(), report.size());
      _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    close(channel[1]);
    std::string report;
    char chunk[512];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;)
      report.append(chunk, size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) || (!report.empty() && report[0] == 'C')) {
      ++crashes;
      ++crashesByCaller[caller];
      const std::string where = report.empty() ? "?" : report.substr(1);
      ++crashSites[where];
      if (caller.find("libvorbis") == std::string::npos ||
          where.find("libvorbis") == std::string::npos) {
        faults_.push_back(label + ": crashed in " + where);
      }
      continue;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
      faults_.push_back(label + ": the run did not report");
      continue;
    }
    if (report[0] == 'R') ++reached;
    if (report.size() > 1) faults_.push_back(label + ": " + report.substr(1));
  }
  std::printf("allocation failure points: %ld, reached %ld, ended in libvorbis %ld\n", total,
              reached + crashes, crashes);
  for (const auto& [caller, count] : byCaller) {
    std::printf("  %-24s %5ld points, %ld of them crash inside libvorbis\n", caller.c_str(), count,
                crashesByCaller[caller]);
  }
  for (const auto& [where, count] : crashSites) {
    std::printf("  crashed in %s: %ld\n", where.c_str(), count);
  }
  RecordProperty("allocation_points", static_cast<int>(total));
  RecordProperty("libvorbis_crashes", static_cast<int>(crashes));
  EXPECT_EQ(reached + crashes, total);
  EXPECT_GT(total, 0);
  ReportFaults();
}

}  // namespace
}  // namespace reliability
