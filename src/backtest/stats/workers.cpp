/*
 * Spreads numbered parts over the calling thread and whatever helper threads are free. Copies
 * share one counter of spare threads: a call takes from it, runs its parts from a common index,
 * joins its helpers and gives them back. A nested call that finds none free runs its parts in
 * order on its own thread.
 */
#include "backtest/stats/workers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace oxby::stats {

// The calling thread is not counted as spare, hence one less.
Workers::Workers(int threads)
    : threads_(std::max(1, threads)), spare_(std::make_shared<std::atomic<int>>(threads_ - 1)) {}

namespace {

// Takes up to `wanted` of the spare threads; gives how many it took.
int takeSpare(std::atomic<int>& spare, int wanted) {
  int free = spare.load();
  int taken = 0;
  // A failed exchange reloads `free`, so the share is worked out again from the current count.
  do {
    taken = std::min(free, wanted);
    if (taken <= 0) return 0;
  } while (!spare.compare_exchange_weak(free, free - taken));
  return taken;
}

}  // namespace

void Workers::forEach(std::size_t count, const std::function<void(std::size_t)>& part) const {
  // The caller takes a part too: 3 parts on 8 threads ask for 2 helpers.
  const int wanted = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads_ - 1), count > 0 ? count - 1 : 0));
  const int taken = takeSpare(*spare_, wanted);
  const auto helpers = static_cast<std::size_t>(taken) + 1;
  if (helpers <= 1) {
    for (std::size_t i = 0; i < count; ++i) part(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        part(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next = count;  // the parts not begun are not begun
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(helpers - 1);
  for (std::size_t t = 1; t < helpers; ++t) threads.emplace_back(work);
  work();
  // The helpers use this call's locals, so they must end before it returns or reads `failure`.
  for (std::thread& t : threads) t.join();
  *spare_ += taken;
  if (failure) std::rethrow_exception(failure);
}

int availableThreads() {
  cpu_set_t set;
  // The affinity mask can hold fewer processors than the machine has.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace oxby::stats
