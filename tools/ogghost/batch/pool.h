// Files verified several at a time: worker threads take each next entry as
// they are free, and the results wait, in the entries' order, for the
// printer.
#ifndef OGGHOST_BATCH_POOL_H
#define OGGHOST_BATCH_POOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hostkit/plugin_loader.h"
#include "tools/ogghost/batch/inputs.h"
#include "tools/ogghost/verify/verify_file.h"

namespace ogghost {

// The results as they come in, from any thread, and how far each running
// file has been read.
class Results {
 public:
  explicit Results(size_t count) : results_(count), read_(count) {}

  void Put(size_t index, VerifyResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[index] = std::move(result);
    ready_.notify_all();
  }

  // Waits up to `wait` for result `index`; null when it is not done yet.
  VerifyResult* Wait(size_t index, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return results_[index].has_value(); });
    return results_[index] ? &*results_[index] : nullptr;
  }

  bool Done(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_[index].has_value();
  }

  std::atomic<int64_t>* read(size_t index) { return &read_[index]; }

  // The bytes read so far of every file, those done counted whole.
  int64_t ReadSoFar(const std::vector<Entry>& entries) {
    int64_t sum = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      sum += std::min(read_[i].load(), entries[i].size);
    }
    return sum;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::optional<VerifyResult>> results_;
  std::deque<std::atomic<int64_t>> read_;
};

// Up to `workers` threads verifying the entries, each next one as it is
// free, into `results`. A thread the system will not start leaves those
// started to do the work (started() says how many); when none starts, the
// constructor throws support::Error, the system's reason in it. Output that
// cannot be written ends the command: the destructor lets the files being
// verified finish and leaves the others.
class VerifyPool {
 public:
  VerifyPool(const support::Plugin& plugin, const std::vector<Entry>& entries, Results* results,
             size_t workers);
  size_t started() const { return threads_.size(); }
  ~VerifyPool() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  VerifyPool(const VerifyPool&) = delete;
  VerifyPool& operator=(const VerifyPool&) = delete;

 private:
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace ogghost

#endif  // OGGHOST_BATCH_POOL_H
