// Files that the tests write and remove again.
#pragma once

#include <string>

namespace pattern_grep_test {

// A template for mkstemp, in $TMPDIR or else in /tmp.
std::string TempPathTemplate();

// A file that holds content and is removed when the object goes.
class CTempFile {
 public:
  explicit CTempFile(const std::string& content);
  CTempFile(const CTempFile&) = delete;
  CTempFile& operator=(const CTempFile&) = delete;
  ~CTempFile();
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace pattern_grep_test
