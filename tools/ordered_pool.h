// Work on a fixed set of threads whose results go out in the order it was
// handed in: each task runs on some thread, and the thread that submits the
// tasks finishes them, one after another, in the order it submitted them.
// Small tasks are handed to the threads in batches, which a thread runs and
// reports done at once, so that a run of many small files does not wake a
// thread, or the submitting one, for each.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pattern_grep {

class COrderedPool {
 public:
  class CTask {
   public:
    virtual ~CTask() = default;
    // On one of the pool's threads, numbered from 0.
    virtual void Run(std::size_t nThread) = 0;
    // On the submitting thread, after Run, in the order of submission.
    virtual void Finish() = 0;
  };

  // A task's weight: small ones are batched, and the tasks waiting to be
  // finished weigh at most nPending. A task runs only once those before it
  // have started, so a task may wait for one before it.
  static constexpr std::size_t kSmall = 1;
  static constexpr std::size_t kLarge = 16;

  COrderedPool(std::size_t nThreads, std::size_t nPending);
  // Finishes what was submitted and ends the threads.
  ~COrderedPool();
  COrderedPool(const COrderedPool&) = delete;
  COrderedPool& operator=(const COrderedPool&) = delete;

  // Hands a task to the threads, finishing the oldest ones first while the
  // pending tasks weigh too much.
  void Submit(std::unique_ptr<CTask> pTask, std::size_t nWeight);
  // Finishes every task submitted.
  void Drain();

 private:
  struct Slot {
    std::unique_ptr<CTask> pTask;
    std::size_t nWeight;
    bool bDone = false;
  };
  void Work(std::size_t nThread);
  void Release();
  void FinishOldest();

  const std::size_t m_nPending;
  // The submitting thread's own: the tasks not finished, in order, their
  // weight, and those not yet handed to the threads.
  std::deque<std::shared_ptr<Slot>> m_Pending;
  std::size_t m_nPendingWeight = 0;
  std::vector<std::shared_ptr<Slot>> m_Batch;
  std::size_t m_nBatchWeight = 0;
  // Under the mutex: the tasks that no thread has taken, and who waits.
  std::mutex m_Mutex;
  std::condition_variable m_TaskReady;
  std::condition_variable m_TaskDone;
  std::deque<std::vector<std::shared_ptr<Slot>>> m_Queue;
  std::size_t m_nIdle = 0;
  const Slot* m_pAwaited = nullptr;  // by the submitting thread
  bool m_bClosing = false;
  std::vector<std::thread> m_Threads;
};

}  // namespace pattern_grep
