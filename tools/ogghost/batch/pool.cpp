#include "tools/ogghost/batch/pool.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "hostkit/error.h"

namespace ogghost {

namespace {

VerifyResult UnreadableResult(const Entry& entry) {
  VerifyResult r;
  r.file = entry.input.label;
  r.verdict = Verdict::kError;
  r.problems.push_back(entry.unreadable);
  return r;
}

VerifyResult VerifyEntry(const support::Plugin& plugin, const Entry& entry,
                         std::atomic<int64_t>* read) {
  if (!entry.unreadable.empty()) return UnreadableResult(entry);
  try {
    return VerifyFile(plugin, entry.input, read);
  } catch (const std::exception& e) {
    // Out of memory, most likely: this file fails, the others go on.
    VerifyResult r;
    r.file = entry.input.label;
    r.verdict = Verdict::kError;
    r.problems.push_back(std::string("unexpected failure: ") + e.what());
    return r;
  }
}

}  // namespace

VerifyPool::VerifyPool(const support::Plugin& plugin, const std::vector<Entry>& entries,
                       Results* results, size_t workers) {
  auto work = [this, &plugin, &entries, results] {
    for (size_t i; !stop_ && (i = next_.fetch_add(1)) < entries.size();) {
      VerifyResult result = VerifyEntry(plugin, entries[i], results->read(i));
      results->read(i)->store(entries[i].size);
      results->Put(i, std::move(result));
    }
  };
  threads_.reserve(workers);
  for (size_t w = 0; w < workers; ++w) {
    try {
      threads_.emplace_back(work);
    } catch (const std::system_error& e) {
      // Past the system's limit on threads (or its memory for their
      // stacks): the threads started do the work.
      if (threads_.empty()) throw support::Error(std::string("cannot start a thread: ") + e.what());
      break;
    }
  }
}

}  // namespace ogghost
