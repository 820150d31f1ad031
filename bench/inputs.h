// The inputs the workloads run over: English text, log lines, number-like
// strings for the console program's pattern, and e-mail-like strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/engines.h"

namespace bench {

// Every Debian machine has this licence text (package base-files).
constexpr const char* kDefaultCorpusPath = "/usr/share/common-licenses/GPL-3";

// The file's contents repeated until they fill at least nMinBytes. Throws
// std::runtime_error when the file cannot be read, is empty or holds a NUL,
// which this engine would take for the end of the text.
std::string LoadCorpus(const std::string& path, std::size_t nMinBytes);

// Short strings back to back, each ended by its own NUL.
class StringList {
 public:
  void Add(const std::string& s);
  std::size_t GetCount() const { return m_Offsets.size(); }
  Text Get(std::size_t i) const { return Text{m_Buffer.data() + m_Offsets[i], m_Lengths[i]}; }
  // The bytes of the strings, without their NULs.
  std::size_t GetTextBytes() const { return m_Buffer.size() - m_Offsets.size(); }

 private:
  std::string m_Buffer;
  std::vector<std::size_t> m_Offsets;
  std::vector<std::size_t> m_Lengths;
};

// nCount strings that look like numbers. About half of them conform to the
// console program's pattern: a sign, up to three digits, then one separator
// byte and one to three digits. The same seed gives the same strings on
// every machine.
StringList MakeNumberStrings(std::size_t nCount, unsigned nSeed);

// The seed both benchmark programs make their e-mail-like strings with.
constexpr unsigned kMailSeed = 20260626;

// nCount e-mail-like strings, every other one of the form
// [a-z0-9._]+@[a-z0-9]+(\.[a-z]+)+ and the rest not. The same seed gives the
// same strings on every machine.
StringList MakeMailStrings(std::size_t nCount, unsigned nSeed);

// Syslog-like lines, each opened by a date and a clock time, with process
// ids, addresses, ports and durations in the messages, to at least nMinBytes.
// The same seed gives the same lines on every machine.
std::string MakeLogLines(std::size_t nMinBytes, unsigned nSeed);

// Runs of «a» and «b», of 1 to 80 bytes each, each ended by a space, nBytes
// in all. The same seed gives the same text on every machine.
std::string MakeAbRuns(std::size_t nBytes, unsigned nSeed);

}  // namespace bench
