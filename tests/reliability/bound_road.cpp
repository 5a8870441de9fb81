/*
 * Drives an OGGDemuxer directly over an in-memory host and works out what each operation cost from
 * the host's call log. A run opens the demuxer, reads packets, then seeks and reads on, appending
 * the numbers it observes to one list in order. The check makes a bounded run first and, if
 * needed, a lifted one on a separate host, comparing host calls before values.
 */
#include "tests/reliability/bound_road.h"

#include <chrono>
#include <memory>
#include <sstream>

#include "demux/ogg_demuxer.h"
#include "plugin/entries.h"
#include "testkit/demuxer_fixtures.h"
#include "tests/reliability/alloc_hook.h"

namespace reliability {

namespace {

// The cost of the calls logged from `from` on.
OperationCost CostSince(const std::vector<support::HostCall>& calls, size_t from) {
  OperationCost cost;
  for (size_t i = from; i < calls.size(); ++i) {
    // A read that failed or returned nothing adds no bytes, so the total is what the host
    // delivered, not what was asked for.
    if (calls[i].kind == support::HostCall::kRead && calls[i].result > 0) {
      cost.bytes += calls[i].result;
    }
    if (calls[i].kind == support::HostCall::kSeek) ++cost.passes;
  }
  return cost;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

BoundRun RunBoundRoad(const Bytes& file, bool bounded, const BoundRoad& road, const HostBend& bend,
                      const support::HostQuirks& quirks) {
  support::MemoryHost recording(file);
  // The bend comes first, so the quirks and the two call hooks set below replace any it put there.
  if (bend) bend(&recording);
  recording.quirks = quirks;
  // The host's own work stays out of any allocation count, as on the road.
  recording.enterCall = &alloc_hook::BeginSuppress;
  recording.leaveCall = &alloc_hook::EndSuppress;
  const HostStreamCallbacks cb = recording.Callbacks();
  BoundRun run;

  // Opened as CreateDemuxer opens it, within the plug-in's limits or none.
  const auto openStart = std::chrono::steady_clock::now();
  auto demuxer = std::make_unique<oggdemux::OGGDemuxer>(
      &cb, oggdemux::FileFormatTable(), kOggFourCC, 0,
      bounded ? oggdemux::kWorkLimits : oggdemux::kNoWorkLimits);
  const double openMilliseconds = MillisecondsSince(openStart);
  run.duration = demuxer->duration;
  run.values.push_back(demuxer->duration);
  // Taken before the first ReadSample, so no packet read is charged to the opening.
  run.opening = CostSince(recording.calls, 0);
  run.opening.boundReached = demuxer->workBoundsReached > 0;
  run.opening.milliseconds = openMilliseconds;

  std::vector<uint8_t> buffer(kSampleBufferSize);
  const auto readPackets = [&](int count) {
    for (int i = 0; i < count; ++i) {
      MediaSample sample = fixtures::SentinelSample(buffer.data());
      if (oggdemux::ReadSample(demuxer.get(), &sample, 0) == 0) break;
      run.values.push_back(sample.length);
      run.values.push_back(sample.time);
    }
  };
  readPackets(road.readLimit);
  for (Time100ns target : road.seekTargets) {
    // With 40 calls logged so far, the seek's cost is summed from index 40 on.
    const size_t from = recording.calls.size();
    const int32_t reachedBefore = demuxer->workBoundsReached;
    const auto seekStart = std::chrono::steady_clock::now();
    const Time100ns landed = oggdemux::SeekTime(demuxer.get(), target, 0, 0);
    OperationCost cost = CostSince(recording.calls, from);
    cost.milliseconds = MillisecondsSince(seekStart);
    // The counter runs on over the demuxer's life, so only a rise marks this seek: 1 before and 1
    // after is false, 1 then 2 is true.
    cost.boundReached = demuxer->workBoundsReached > reachedBefore;
    run.seeks.push_back(cost);
    run.seekResults.push_back(landed);
    run.values.push_back(landed);
    readPackets(road.packetsAfterSeek);
  }
  run.calls = recording.calls;
  return run;
}

BoundCheck CheckBound(const Bytes& file, const BoundRoad& road, const HostBend& bend,
                      const support::HostQuirks& quirks) {
  BoundCheck check;
  check.run = RunBoundRoad(file, true, road, bend, quirks);
  check.reached = check.run.opening.boundReached;
  for (const OperationCost& seek : check.run.seeks) check.reached |= seek.boundReached;
  if (check.reached) return check;

  // The bend is called again on a new host, so it must act the same both times or its own change
  // shows up as a difference.
  const BoundRun lifted = RunBoundRoad(file, false, road, bend, quirks);
  const auto& a = check.run.calls;
  const auto& b = lifted.calls;
  std::ostringstream out;
  // Runs to the end of the longer log: with 5 bounded and 7 lifted calls that agree so far, index
  // 5 is reported with the bounded side blank.
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
    out << "host call " << i << ": ";
    if (i < a.size()) out << a[i];
    out << " bounded, ";
    if (i < b.size()) out << b[i];
    out << " lifted";
    check.difference = out.str();
    return check;
  }
  if (check.run.values != lifted.values) check.difference = "the values differ";
  return check;
}

}  // namespace reliability
