// The byte count: its form at each level the processor has counts what the
// plain loop counts, at every alignment and length of the buffer, over runs
// long enough to fill a block's byte counters, and without reading a byte
// of the pages around the buffer.
#include "tools/byte_count.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using pattern_grep::CountByte;
using pattern_grep::CountByteBy;
using pattern_grep::CountLevel;
using pattern_grep::HasCountLevel;

// The levels whose forms are held to the plain loop where the processor
// has them.
struct Level {
  const char* szName;
  CountLevel level;
};
constexpr Level kLevels[] = {
    {"SSE2", CountLevel::kSse2}, {"AVX2", CountLevel::kAvx2}, {"AVX-512", CountLevel::kAvx512}};

std::size_t CountPlainly(const char* p, std::size_t n, char ch) {
  return CountByteBy(CountLevel::kPlain, p, n, ch);
}

// CountByte's count and each level's that is had, by name.
std::vector<std::pair<const char*, std::size_t>> CountsOf(const char* p, std::size_t n, char ch) {
  std::vector<std::pair<const char*, std::size_t>> counts = {{"best", CountByte(p, n, ch)}};
  for (const Level& level : kLevels)
    if (HasCountLevel(level.level))
      counts.emplace_back(level.szName, CountByteBy(level.level, p, n, ch));
  return counts;
}

// Bytes to count: a signed char's negative value and NUL among them.
constexpr char kCounted[] = {'\n', '\0', '\xFF'};

// Random bytes, about one in four of them ch.
std::string RandomBytes(std::size_t n, char ch, std::mt19937& random) {
  static const char kOthers[] = {'a', ' ', '\x80', '\x7F', '\n', '\0', '\xFF'};
  std::string bytes(n, ch);
  for (char& b : bytes)
    if (random() % 4 != 0) b = kOthers[random() % sizeof kOthers];
  return bytes;
}

// A buffer at an offset into memory aligned to 64 bytes, the bytes around it
// all the counted byte, which a count must not take for the buffer's.
class PlacedBuffer {
 public:
  PlacedBuffer(const std::string& bytes, std::size_t nOffset, char chAround)
      : m_nSize((nOffset + bytes.size() + 2 * 64 + 63) / 64 * 64) {
    m_pMemory = static_cast<char*>(std::aligned_alloc(64, m_nSize));
    std::memset(m_pMemory, chAround, m_nSize);
    m_pBuffer = m_pMemory + 64 + nOffset;
    std::memcpy(m_pBuffer, bytes.data(), bytes.size());
  }
  ~PlacedBuffer() { std::free(m_pMemory); }
  PlacedBuffer(const PlacedBuffer&) = delete;
  PlacedBuffer& operator=(const PlacedBuffer&) = delete;
  const char* Data() const { return m_pBuffer; }

 private:
  std::size_t m_nSize;
  char* m_pMemory;
  char* m_pBuffer;
};

TEST(ByteCount, PlainLevelIsAlwaysHad) {
  EXPECT_TRUE(HasCountLevel(CountLevel::kPlain));
}

TEST(ByteCount, EveryLevelCountsWhatThePlainLoopCountsAtEveryAlignmentAndLength) {
  std::mt19937 random(24);
  for (const char ch : kCounted) {
    const std::string bytes = RandomBytes(300, ch, random);
    for (std::size_t nOffset = 0; nOffset < 64; ++nOffset) {
      const PlacedBuffer placed(bytes, nOffset, ch);
      for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::size_t nExpected = CountPlainly(placed.Data(), n, ch);
        for (const auto& [szName, nCount] : CountsOf(placed.Data(), n, ch))
          ASSERT_EQ(nCount, nExpected)
              << szName << " byte " << int{ch} << " offset " << nOffset << " length " << n;
      }
    }
  }
}

// A block's byte counters gain at most one a block and are summed before
// they could wrap; runs of the byte alone, around whole multiples of 255
// blocks of 32 and of 64 bytes, show a counter that wraps.
TEST(ByteCount, LongRunsOfTheByteCountWhole) {
  const std::size_t kLengths[] = {255 * 32 + 1,     2 * 255 * 32 - 1,     2 * 255 * 32 + 33,
                                  2 * 255 * 64,     2 * 255 * 64 + 65,    3 * 255 * 64 + 17,
                                  4 * 255 * 64 + 1, 6 * 255 * 64 + 64 * 3};
  for (const std::size_t n : kLengths) {
    for (const std::size_t nOffset : {0, 1, 31, 63}) {
      const PlacedBuffer placed(std::string(n, '\n'), nOffset, '\n');
      ASSERT_EQ(CountPlainly(placed.Data(), n, '\n'), n);
      for (const auto& [szName, nCount] : CountsOf(placed.Data(), n, '\n'))
        ASSERT_EQ(nCount, n) << szName << " offset " << nOffset << " length " << n;
    }
  }
}

// A readable page between two that cannot be read: a read before its first
// byte or past its last faults.
class GuardedPage {
 public:
  GuardedPage() {
    m_nPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p =
        mmap(nullptr, 3 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    m_pPages = static_cast<char*>(p);
    EXPECT_EQ(mprotect(m_pPages, m_nPage, PROT_NONE), 0);
    EXPECT_EQ(mprotect(m_pPages + 2 * m_nPage, m_nPage, PROT_NONE), 0);
  }
  ~GuardedPage() { munmap(m_pPages, 3 * m_nPage); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  char* Begin() const { return m_pPages + m_nPage; }
  std::size_t Size() const { return m_nPage; }

 private:
  std::size_t m_nPage = 0;
  char* m_pPages = nullptr;
};

TEST(ByteCount, ReadsNothingOutsideTheBuffer) {
  GuardedPage page;
  std::mt19937 random(6);
  const std::string bytes = RandomBytes(page.Size(), '\n', random);
  std::memcpy(page.Begin(), bytes.data(), bytes.size());
  const char* const pEnd = page.Begin() + page.Size();
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  lengths.push_back(page.Size() - 1);
  lengths.push_back(page.Size());
  for (const std::size_t n : lengths) {
    // At the page's end and at its start, and empty at either.
    for (const char* p : {pEnd - n, static_cast<const char*>(page.Begin())}) {
      const std::size_t nExpected = CountPlainly(p, n, '\n');
      for (const auto& [szName, nCount] : CountsOf(p, n, '\n'))
        ASSERT_EQ(nCount, nExpected)
            << szName << " length " << n << " at " << (p == page.Begin() ? "start" : "end");
    }
  }
}

}  // namespace
