#include "tools/file_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pattern_grep {
namespace {

// The mappings a handler may meet, in a table of fixed size that it reads
// without a lock. A slot is taken by setting its start last, and given back
// by clearing it first.
struct Slot {
  std::atomic<std::uintptr_t> nStart{0};
  std::atomic<std::uintptr_t> nEnd{0};
  std::atomic<bool> bLost{false};
};

constexpr int kSlots = 256;
Slot g_Slots[kSlots];
std::mutex g_SlotsMutex;  // for taking and giving back slots
struct sigaction g_Previous;

// A fault in a mapping of the table gets a page of zeros, and the search
// reads on; any other fault is the previous handler's, or ends the program
// as it would have.
void OnBusError(int nSignal, siginfo_t* pInfo, void* pContext) {
  const auto nAddress = reinterpret_cast<std::uintptr_t>(pInfo->si_addr);
  for (Slot& slot : g_Slots) {
    const std::uintptr_t nStart = slot.nStart.load(std::memory_order_acquire);
    if (nStart == 0 || nAddress < nStart || nAddress >= slot.nEnd.load()) continue;
    const auto nPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* const pPage = reinterpret_cast<void*>(nAddress - nAddress % nPage);
    if (mmap(pPage, nPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
      break;
    slot.bLost = true;
    return;
  }
  if (g_Previous.sa_flags & SA_SIGINFO) {
    g_Previous.sa_sigaction(nSignal, pInfo, pContext);
    return;
  }
  if (g_Previous.sa_handler != SIG_DFL && g_Previous.sa_handler != SIG_IGN) {
    g_Previous.sa_handler(nSignal);
    return;
  }
  signal(nSignal, SIG_DFL);
  raise(nSignal);
}

bool InstallHandler() {
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, &g_Previous) == 0;
}

}  // namespace

CFileMapping::CFileMapping(int fd, std::uint64_t nSize) {
  static const bool bGuarded = InstallHandler();
  if (!bGuarded || nSize == 0 || nSize > SIZE_MAX) return;
  std::lock_guard<std::mutex> lock(g_SlotsMutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_Slots[i].nStart.load() != 0) continue;
    void* const p = mmap(nullptr, static_cast<std::size_t>(nSize), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    madvise(p, static_cast<std::size_t>(nSize), MADV_SEQUENTIAL);
    m_pData = static_cast<const char*>(p);
    m_nSize = nSize;
    m_nSlot = i;
    g_Slots[i].bLost = false;
    g_Slots[i].nEnd = reinterpret_cast<std::uintptr_t>(p) + static_cast<std::size_t>(nSize);
    g_Slots[i].nStart.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    return;
  }
}

CFileMapping::~CFileMapping() {
  if (m_pData == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_SlotsMutex);
    g_Slots[m_nSlot].nStart = 0;
  }
  munmap(const_cast<char*>(m_pData), static_cast<std::size_t>(m_nSize));
}

bool CFileMapping::LostPages() const {
  return m_nSlot >= 0 && g_Slots[m_nSlot].bLost.load();
}

}  // namespace pattern_grep
