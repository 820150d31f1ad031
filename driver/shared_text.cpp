#include "driver/shared_text.h"

#include <cstring>
#include <utility>

namespace {

// New characters holding szFirst followed by szSecond; either may be null.
std::shared_ptr<const char[]> Concatenate(const char* szFirst, const char* szSecond) {
  const std::size_t nFirst = szFirst ? std::strlen(szFirst) : 0;
  const std::size_t nSecond = szSecond ? std::strlen(szSecond) : 0;
  std::unique_ptr<char[]> pText(new char[nFirst + nSecond + 1]);
  if (nFirst) std::memcpy(pText.get(), szFirst, nFirst);
  if (nSecond) std::memcpy(pText.get() + nFirst, szSecond, nSecond);
  pText[nFirst + nSecond] = '\0';
  return std::shared_ptr<const char[]>(std::move(pText));
}

}  // namespace

SharedText::SharedText(const char* sz) {
  if (sz) m_pText = Concatenate(sz, nullptr);
}

void SharedText::Append(const SharedText& other) {
  // Built before the old characters are released, so that a value may be
  // appended to itself.
  m_pText = Concatenate(Get(), other.Get());
}
