// A contiguous array of trivially copyable elements with a current count.
// SetCount keeps existing elements and leaves new ones uninitialised; it
// reports failure instead of throwing and then leaves the array unchanged.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "pattern/allocation.h"

namespace pattern {

template <typename T>
class GrowableArray {
  static_assert(std::is_trivially_copyable<T>::value,
                "GrowableArray moves its elements as raw bytes");

 public:
  GrowableArray() = default;
  GrowableArray(const GrowableArray&) = delete;
  GrowableArray& operator=(const GrowableArray&) = delete;
  // Moving hands the storage over and leaves the source empty.
  GrowableArray(GrowableArray&& other) noexcept
      : m_pData(other.m_pData), m_nCount(other.m_nCount), m_nCapacity(other.m_nCapacity) {
    other.m_pData = nullptr;
    other.m_nCount = other.m_nCapacity = 0;
  }
  GrowableArray& operator=(GrowableArray&& other) noexcept {
    if (this != &other) {
      Free(m_pData);
      m_pData = other.m_pData;
      m_nCount = other.m_nCount;
      m_nCapacity = other.m_nCapacity;
      other.m_pData = nullptr;
      other.m_nCount = other.m_nCapacity = 0;
    }
    return *this;
  }
  ~GrowableArray() { Free(m_pData); }

  std::size_t GetCount() const { return m_nCount; }
  std::size_t GetCapacity() const { return m_nCapacity; }

  // Sets the count to n. Growing at least doubles the storage, so a run of
  // one-record appends costs amortised constant time. SetCount(0) frees the
  // storage, as an empty array holds none.
  bool SetCount(std::size_t n) {
    if (n <= m_nCapacity && n != 0) {
      m_nCount = n;
      return true;
    }
    return Resize(n);
  }

  // Makes room for n elements without changing the count, so that growing
  // to n takes no further allocation. False, with the array unchanged, when
  // the memory cannot be had.
  bool Reserve(std::size_t n) { return n <= m_nCapacity || SetCapacity(n); }

  static constexpr std::size_t MaxElements() { return SIZE_MAX / sizeof(T); }

  T& operator[](std::size_t i) {
    assert(i < m_nCount);
    return m_pData[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < m_nCount);
    return m_pData[i];
  }

  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }

 private:
  bool Resize(std::size_t n) {
    if (n == 0) {
      Free(m_pData);
      m_pData = nullptr;
      m_nCount = m_nCapacity = 0;
      return true;
    }
    std::size_t nCapacity = n;
    if (m_nCapacity <= (MaxElements() - 16) / 2 && n < m_nCapacity * 2 + 16)
      nCapacity = m_nCapacity * 2 + 16;
    if (!SetCapacity(nCapacity)) return false;
    m_nCount = n;
    return true;
  }

  bool SetCapacity(std::size_t nCapacity) {
    if (nCapacity > MaxElements()) return false;
    void* p = Reallocate(m_pData, nCapacity * sizeof(T));
    if (p == nullptr) return false;
    m_pData = static_cast<T*>(p);
    m_nCapacity = nCapacity;
    return true;
  }

  T* m_pData = nullptr;
  std::size_t m_nCount = 0;
  std::size_t m_nCapacity = 0;
};

}  // namespace pattern
