/*
 * Each slot sits in m_Pending, which keeps the submission order, and in m_Batch until Release
 * moves the batch to m_Queue. Work runs a batch without the mutex, then marks its slots done under
 * it, which FinishOldest waits for. m_Pending and m_Batch have no lock, so only the submitting
 * thread may touch them.
 */
#include "tools/ordered_pool.h"

#include <utility>

namespace pattern_grep {

COrderedPool::COrderedPool(std::size_t nThreads, std::size_t nPending)
    : m_nPending(nPending > kLarge ? nPending : kLarge) {
  m_Threads.reserve(nThreads);
  for (std::size_t i = 0; i < nThreads; ++i) m_Threads.emplace_back([this, i] { Work(i); });
}

COrderedPool::~COrderedPool() {
  Drain();
  {
    // Set under the mutex, so that a thread about to sleep cannot miss the notification and leave
    // join waiting forever.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bClosing = true;
  }
  m_TaskReady.notify_all();
  for (std::thread& thread : m_Threads) thread.join();
}

// With a limit of 16 and ten tasks of weight 1 pending, one of weight 16 finishes all ten first. A
// task heavier than the limit still goes in, alone.
void COrderedPool::Submit(std::unique_ptr<CTask> pTask, std::size_t nWeight) {
  while (!m_Pending.empty() && m_nPendingWeight + nWeight > m_nPending) FinishOldest();
  auto pSlot = std::make_shared<Slot>();
  pSlot->pTask = std::move(pTask);
  pSlot->nWeight = nWeight;
  m_Pending.push_back(pSlot);
  m_nPendingWeight += nWeight;
  m_Batch.push_back(std::move(pSlot));
  m_nBatchWeight += nWeight;
  if (m_nBatchWeight >= kLarge) Release();
}

void COrderedPool::Drain() {
  while (!m_Pending.empty()) FinishOldest();
}

void COrderedPool::Release() {
  if (m_Batch.empty()) return;
  // One thread is woken for a batch: waking a thread costs more than
  // searching a small file.
  bool bIdle = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue.push_back(std::move(m_Batch));
    bIdle = m_nIdle > 0;
  }
  m_Batch.clear();
  m_nBatchWeight = 0;
  if (bIdle) m_TaskReady.notify_one();
}

// Waiting for a task still in m_Batch would never end, as no thread can see it there.
void COrderedPool::FinishOldest() {
  // The batch holds the newest tasks: the oldest is in it only when all are.
  if (m_Batch.size() == m_Pending.size()) Release();
  const std::shared_ptr<Slot> pSlot = std::move(m_Pending.front());
  m_Pending.pop_front();
  m_nPendingWeight -= pSlot->nWeight;
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_pAwaited = pSlot.get();
    m_TaskDone.wait(lock, [&] { return pSlot->bDone; });
    m_pAwaited = nullptr;
  }
  pSlot->pTask->Finish();
}

void COrderedPool::Work(std::size_t nThread) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    ++m_nIdle;
    m_TaskReady.wait(lock, [&] { return m_bClosing || !m_Queue.empty(); });
    --m_nIdle;
    if (m_Queue.empty()) return;
    // Release notifies nobody when no thread is idle, so a busy one must look at the queue again
    // before it sleeps.
    while (!m_Queue.empty()) {
      const std::vector<std::shared_ptr<Slot>> batch = std::move(m_Queue.front());
      m_Queue.pop_front();
      lock.unlock();
      for (const std::shared_ptr<Slot>& pSlot : batch) pSlot->pTask->Run(nThread);
      lock.lock();
      bool bAwaited = false;
      for (const std::shared_ptr<Slot>& pSlot : batch) {
        pSlot->bDone = true;
        bAwaited = bAwaited || m_pAwaited == pSlot.get();
      }
      if (bAwaited) m_TaskDone.notify_one();
    }
  }
}

}  // namespace pattern_grep
