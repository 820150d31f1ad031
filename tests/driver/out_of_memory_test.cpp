// Running out of memory in SharedText raises std::bad_alloc, which passes
// through the checks uncaught. This program replaces the global allocation
// functions so that chosen allocations fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "driver/pattern_checks.h"
#include "driver/shared_text.h"

namespace {

// While armed, g_nSucceed allocations succeed and every later one fails.
bool g_bArmed = false;
unsigned g_nSucceed = 0;

bool NextAllocationFails() {
  if (!g_bArmed) return false;
  if (g_nSucceed == 0) return true;
  --g_nSucceed;
  return false;
}

// Runs action with allocations failing after the first nSucceed, and
// reports whether it raised std::bad_alloc.
template <typename Action>
bool RaisesBadAlloc(unsigned nSucceed, Action action) {
  g_nSucceed = nSucceed;
  g_bArmed = true;
  try {
    action();
  } catch (const std::bad_alloc&) {
    g_bArmed = false;
    return true;
  }
  g_bArmed = false;
  return false;
}

}  // namespace

void* operator new(std::size_t nBytes) {
  if (!NextAllocationFails()) {
    if (void* p = std::malloc(nBytes == 0 ? 1 : nBytes)) return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t nBytes) {
  return ::operator new(nBytes);
}
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept {
  if (NextAllocationFails()) return nullptr;
  return std::malloc(nBytes == 0 ? 1 : nBytes);
}
void* operator new[](std::size_t nBytes, const std::nothrow_t& tag) noexcept {
  return ::operator new(nBytes, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

const char kBuiltIn[] = "^{(+|-)?}{\\d?\\d?\\d?}{((.|,)\\d\\d?\\d?)?}$";

TEST(SharedTextOutOfMemory, BuildingRaisesBadAlloc) {
  unsigned nFailures = 0;
  for (unsigned n = 0; RaisesBadAlloc(n, [] { SharedText text("abc"); }); ++n) ++nFailures;
  EXPECT_GT(nFailures, 0u);
}

TEST(SharedTextOutOfMemory, FailedAppendChangesNothing) {
  const SharedText tail("cd");
  unsigned nFailures = 0;
  for (unsigned n = 0;; ++n) {
    SharedText text("ab");
    const SharedText holder = text;
    const char* szBefore = text.Get();
    if (!RaisesBadAlloc(n, [&] { text.Append(tail); })) {
      EXPECT_STREQ(text.Get(), "abcd");
      break;
    }
    ++nFailures;
    EXPECT_EQ(text.Get(), szBefore);
    EXPECT_STREQ(text.Get(), "ab");
    EXPECT_STREQ(holder.Get(), "ab");
  }
  EXPECT_GT(nFailures, 0u);
}

// Each failure leaves the output holding its earlier text and whole lines.
TEST(SharedTextOutOfMemory, PatternGroupsLetsBadAllocThrough) {
  const std::string full = "earlier\n0:\"+\"\n1:\"123\"\n2:\".21\"\n";
  const SharedText re(kBuiltIn);
  const SharedText in("+123.21");
  unsigned nFailures = 0;
  for (unsigned n = 0;; ++n) {
    SharedText r("earlier\n");
    int nResult = -1;
    if (!RaisesBadAlloc(n, [&] { nResult = PatternGroups(re, in, r); })) {
      EXPECT_EQ(nResult, 0);
      EXPECT_EQ(std::string(r.Get()), full);
      break;
    }
    ++nFailures;
    EXPECT_EQ(nResult, -1);
    const std::string partial = r.Get();
    EXPECT_EQ(full.compare(0, partial.size(), partial), 0) << partial;
    EXPECT_EQ(partial.back(), '\n') << partial;
  }
  EXPECT_GT(nFailures, 0u);
}

// A line too long for the working buffer takes storage of its own, and
// failing to get it raises std::bad_alloc as well.
TEST(SharedTextOutOfMemory, LongLineStorageRaisesBadAlloc) {
  const SharedText re("^{a*}$");
  const SharedText in(std::string(300, 'a').c_str());
  unsigned nFailures = 0;
  for (unsigned n = 0;; ++n) {
    SharedText r;
    if (!RaisesBadAlloc(n, [&] { PatternGroups(re, in, r); })) {
      EXPECT_EQ(std::string(r.Get()), "0:\"" + std::string(300, 'a') + "\"\n");
      break;
    }
    ++nFailures;
    EXPECT_EQ(r.Get(), nullptr);
  }
  EXPECT_GT(nFailures, 0u);
}

}  // namespace
