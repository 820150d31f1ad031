// Work on a fixed set of threads whose results go out in the order it was
// handed in: each task runs on some thread, and the thread that submits the
// tasks finishes them, one after another, in the order it submitted them.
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

  // At most nPending tasks wait to be finished at once; a task is run only
  // once those before it have started, so a task may wait for one before it.
  COrderedPool(std::size_t nThreads, std::size_t nPending);
  // Finishes what was submitted and ends the threads.
  ~COrderedPool();
  COrderedPool(const COrderedPool&) = delete;
  COrderedPool& operator=(const COrderedPool&) = delete;

  // Hands a task to the threads, finishing the oldest ones first while the
  // pending tasks are too many.
  void Submit(std::unique_ptr<CTask> pTask);
  // Finishes every task submitted.
  void Drain();

 private:
  struct Slot {
    std::unique_ptr<CTask> pTask;
    bool bDone = false;
  };
  void Work(std::size_t nThread);
  void FinishOldest();

  const std::size_t m_nPending;
  std::mutex m_Mutex;
  std::condition_variable m_TaskReady;          // for the threads
  std::condition_variable m_TaskDone;           // for the submitting thread
  std::deque<std::shared_ptr<Slot>> m_Pending;  // in order, until finished
  std::deque<std::shared_ptr<Slot>> m_Queue;    // in order, until a thread takes them
  bool m_bClosing = false;
  std::vector<std::thread> m_Threads;
};

}  // namespace pattern_grep
