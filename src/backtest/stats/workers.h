#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

// The threads the independent parts of a run go to: the size simulations of the
// scores, the confidence sets, the refit's months. Each part writes only its own
// place in what the caller has laid out, so the results are the same, in the same
// order, however many threads there are. A copy shares the threads of the one it was
// copied from: a part that hands out parts of its own takes only threads that are
// free, so between them they never run more than threads() at once.
namespace oxby::stats {

class Workers {
 public:
  // At least one thread; 1 runs every part on the calling thread.
  explicit Workers(int threads = 1);
  int threads() const { return threads_; }
  // The calling thread takes part too.
  // Calls part(i) once for each i in 0..count-1, on up to threads() threads, and
  // returns when every part has ended. The first exception a part throws is thrown
  // again here, after the others have ended.
  void forEach(std::size_t count, const std::function<void(std::size_t)>& part) const;

 private:
  int threads_;
  std::shared_ptr<std::atomic<int>> spare_;  // threads not running a part now
};

// The threads a run takes when not told: the processors this process may run on.
int availableThreads();

}  // namespace oxby::stats
