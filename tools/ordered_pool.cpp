#include "tools/ordered_pool.h"

#include <utility>

namespace pattern_grep {

COrderedPool::COrderedPool(std::size_t nThreads, std::size_t nPending)
    : m_nPending(nPending > 0 ? nPending : 1) {
  m_Threads.reserve(nThreads);
  for (std::size_t i = 0; i < nThreads; ++i) m_Threads.emplace_back([this, i] { Work(i); });
}

COrderedPool::~COrderedPool() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bClosing = true;
  }
  m_TaskReady.notify_all();
  for (std::thread& thread : m_Threads) thread.join();
}

void COrderedPool::Submit(std::unique_ptr<CTask> pTask) {
  while (m_Pending.size() >= m_nPending) FinishOldest();
  auto pSlot = std::make_shared<Slot>();
  pSlot->pTask = std::move(pTask);
  m_Pending.push_back(pSlot);
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue.push_back(std::move(pSlot));
  }
  m_TaskReady.notify_one();
}

void COrderedPool::Drain() {
  while (!m_Pending.empty()) FinishOldest();
}

// m_Pending belongs to the submitting thread alone; the threads see a slot
// through the queue, and its bDone under the mutex.
void COrderedPool::FinishOldest() {
  const std::shared_ptr<Slot> pSlot = std::move(m_Pending.front());
  m_Pending.pop_front();
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_TaskDone.wait(lock, [&] { return pSlot->bDone; });
  }
  pSlot->pTask->Finish();
}

void COrderedPool::Work(std::size_t nThread) {
  for (;;) {
    std::shared_ptr<Slot> pSlot;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_TaskReady.wait(lock, [&] { return m_bClosing || !m_Queue.empty(); });
      if (m_Queue.empty()) return;
      pSlot = std::move(m_Queue.front());
      m_Queue.pop_front();
    }
    pSlot->pTask->Run(nThread);
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      pSlot->bDone = true;
    }
    m_TaskDone.notify_one();
  }
}

}  // namespace pattern_grep
