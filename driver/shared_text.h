// The driver's text value: NUL-terminated characters shared between copies.
#pragma once

#include <memory>

class SharedText {
 public:
  // An empty value, which reads back as a null pointer.
  SharedText() = default;

  // Copies sz into new characters; a null sz gives an empty value.
  // Throws std::bad_alloc when memory runs out.
  explicit SharedText(const char* sz);

  // The characters, or null for an empty value. They stay valid while a
  // value holds them.
  const char* Get() const { return m_pText.get(); }

  // Replaces this value's characters by new ones that hold them followed by
  // other's. Values that shared the old characters keep them unchanged.
  // Throws std::bad_alloc when memory runs out, and then changes nothing.
  void Append(const SharedText& other);

 private:
  std::shared_ptr<const char[]> m_pText;
};
