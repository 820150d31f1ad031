/*
 * Builds the benchmark inputs in memory: a corpus read from a file and repeated, and synthetic
 * text drawn from a generator that each maker seeds for itself. The two string makers work by
 * rejection: they build a random candidate, ask a hand-written matcher whether it conforms, and
 * redraw until the answer is the one wanted for that index. Accepted strings go into a StringList,
 * which packs them into one buffer, while the log and run makers append to a plain string until it
 * is long enough.
 */
#include "bench/inputs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace bench {

std::string LoadCorpus(const std::string& path, std::size_t nMinBytes) {
  std::ifstream file(path, std::ios::binary);
  const std::string contents((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  // The iterators read the stream buffer directly and leave the stream's state alone, so this sees
  // the result of opening: a failed open has set failbit and throws here.
  if (!file.good() && !file.eof()) throw std::runtime_error("cannot read " + path);
  // Empty contents would also keep the loop below from ever ending.
  if (contents.empty()) throw std::runtime_error(path + " is missing or empty");
  if (contents.find('\0') != std::string::npos) throw std::runtime_error(path + " holds a NUL");
  std::string corpus;
  // Whole copies are appended, so the result may overshoot by less than one file: 35,000 bytes
  // with a minimum of 100,000 give three copies, 105,000 bytes. The reserve covers that overshoot.
  corpus.reserve(nMinBytes + contents.size());
  while (corpus.size() < nMinBytes) corpus += contents;
  return corpus;
}

void StringList::Add(const std::string& s) {
  // The offset must be taken before the append. Adding "ab" and then "c" records offsets 0 and 3,
  // as the first NUL takes a byte. Offsets outlive a reallocation of the buffer; a Text from Get
  // points into it and may not.
  m_Offsets.push_back(m_Buffer.size());
  m_Lengths.push_back(s.size());
  m_Buffer += s;
  m_Buffer += '\0';
}

namespace {

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}
bool IsLower(char ch) {
  return ch >= 'a' && ch <= 'z';
}

// The console program's pattern written out by hand, to sort the generated
// strings without asking any of the engines under test: an optional «+» or
// «-», up to three digits, then optionally any one byte and one to three
// digits, and nothing after.
bool ConformsToConsolePattern(const std::string& s) {
  // Every split is tried, since the separator may be any byte, even a digit or a sign: "1234"
  // conforms with no leading digits, "1" as the separator and "234" behind it.
  for (std::size_t nSign = 0; nSign <= 1; ++nSign) {
    if (nSign == 1 && (s.empty() || (s[0] != '+' && s[0] != '-'))) break;
    for (std::size_t nDigits = 0; nDigits <= 3; ++nDigits) {
      const std::size_t nRest = nSign + nDigits;
      if (nRest > s.size()) break;
      // The prefix grows by one byte a round, so only its newest byte needs a test.
      if (nDigits > 0 && !IsDigit(s[nRest - 1])) break;
      // The empty string conforms too, on the first round.
      if (nRest == s.size()) return true;
      // Cannot wrap: nRest is below the size here. A lone separator leaves 0, which is refused.
      const std::size_t nFraction = s.size() - nRest - 1;
      bool bDigits = nFraction >= 1 && nFraction <= 3;
      for (std::size_t i = nRest + 1; bDigits && i < s.size(); ++i) bDigits = IsDigit(s[i]);
      if (bDigits) return true;
    }
  }
  return false;
}

// The e-mail pattern written out by hand, to sort the generated strings
// without asking an engine under test: [a-z0-9._]+, '@', [a-z0-9]+, then one
// or more '.' each with [a-z]+, and nothing after.
bool IsValidMail(const std::string& s) {
  // Splitting at the first '@' is enough, because a second one fails the domain or label checks.
  const std::size_t nAt = s.find('@');
  if (nAt == 0 || nAt == std::string::npos) return false;
  for (std::size_t i = 0; i < nAt; ++i)
    if (!IsLower(s[i]) && !IsDigit(s[i]) && s[i] != '.' && s[i] != '_') return false;
  std::size_t i = nAt + 1;
  const std::size_t nDomain = i;
  while (i < s.size() && (IsLower(s[i]) || IsDigit(s[i]))) ++i;
  if (i == nDomain || i == s.size()) return false;
  while (i < s.size()) {
    if (s[i++] != '.') return false;
    const std::size_t nLabel = i;
    while (i < s.size() && IsLower(s[i])) ++i;
    // Refuses a trailing dot and two dots in a row.
    if (i == nLabel) return false;
  }
  return true;
}

}  // namespace

StringList MakeNumberStrings(std::size_t nCount, unsigned nSeed) {
  // Only the generator's raw output is used: the standard fixes it, while
  // the distributions may differ between library versions.
  std::mt19937 random(nSeed);
  // n must not be 0. Each call uses up one output, so an added or removed call changes everything
  // drawn after it.
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  auto digits = [&](std::uint32_t n) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  };
  static const char kSigns[] = "+-";
  // Repeats are weights: '.' and ',' each come up twice in seven.
  static const char kSeparators[] = ".,.,x/ ";
  static const char kJunk[] = "+-.,e ";

  StringList list;
  for (std::size_t i = 0; i < nCount; ++i) {
    const bool bWanted = i % 2 == 0;
    std::string s;
    do {
      s.clear();
      if (below(3) == 0) s += kSigns[below(2)];
      // Up to five digits, past the pattern's three, so that some candidates fail by length.
      s += digits(below(6));
      if (below(3) != 0) {
        s += kSeparators[below(sizeof kSeparators - 1)];
        s += digits(below(5));
      }
      if (below(6) == 0) {
        // The extra 1 allows insertion at the end and keeps the argument above 0 when s is empty.
        const std::uint32_t nAt = below(static_cast<std::uint32_t>(s.size()) + 1);
        s.insert(nAt, 1, kJunk[below(sizeof kJunk - 1)]);
      }
    } while (ConformsToConsolePattern(s) != bWanted);
    list.Add(s);
  }
  return list;
}

StringList MakeMailStrings(std::size_t nCount, unsigned nSeed) {
  std::mt19937 random(nSeed);
  auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  auto run = [&](const char* szBytes, std::uint32_t nMin, std::uint32_t nMax) {
    const std::uint32_t nBytes = static_cast<std::uint32_t>(std::strlen(szBytes));
    std::string s;
    for (std::uint32_t n = nMin + below(nMax - nMin + 1); n > 0; --n) s += szBytes[below(nBytes)];
    return s;
  };
  static const char kLocal[] = "abcdefghijklmnopqrstuvwxyz0123456789._";
  static const char kDomain[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static const char kLabel[] = "abcdefghijklmnopqrstuvwxyz";
  static const char kJunk[] = "@.-+ A9";
  StringList list;
  for (std::size_t i = 0; i < nCount; ++i) {
    const bool bWanted = i % 2 == 0;
    std::string s;
    do {
      s = run(kLocal, 1, 12) + "@" + run(kDomain, 1, 10);
      for (std::uint32_t n = 1 + below(2); n > 0; --n) s += "." + run(kLabel, 2, 4);
      if (!bWanted)
        s.insert(below(static_cast<std::uint32_t>(s.size()) + 1), 1,
                 kJunk[below(sizeof kJunk - 1)]);
    } while (IsValidMail(s) != bWanted);
    list.Add(s);
  }
  return list;
}

std::string MakeLogLines(std::size_t nMinBytes, unsigned nSeed) {
  std::mt19937 random(nSeed);
  auto below = [&](std::uint32_t n) { return static_cast<unsigned>(random() % n); };
  static const char* const kUsers[] = {"alice", "bob", "carol", "dave", "erin"};
  auto user = [&] { return kUsers[below(sizeof kUsers / sizeof kUsers[0])]; };
  std::string log;
  // A line holds at most 255 characters, so the last one, begun below nMinBytes, still fits the
  // reserve.
  log.reserve(nMinBytes + 256);
  char line[256];
  while (log.size() < nMinBytes) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-03-%02u %02u:%02u:%02u gateway", 1 + below(28),
                  below(24), below(60), below(60));
    const unsigned nPid = 1000 + below(9000);
    // Besides the stamp, a clock time in a message and times of day with
    // no seconds, which must not count.
    switch (below(5)) {
      case 0:
        std::snprintf(line, sizeof line,
                      "%s sshd[%u]: connection from %u.%u.%u.%u port %u to 10.0.%u.%u\n", stamp,
                      nPid, 1 + below(223), below(256), below(256), 1 + below(254),
                      1024 + below(60000), below(256), 1 + below(254));
        break;
      case 1:
        std::snprintf(line, sizeof line,
                      "%s sshd[%u]: session closed for user %s after %02u:%02u:%02u\n", stamp, nPid,
                      user(), below(24), below(60), below(60));
        break;
      case 2:
        std::snprintf(line, sizeof line, "%s CRON[%u]: (root) CMD (run-parts /etc/cron.hourly)\n",
                      stamp, nPid);
        break;
      case 3:
        // The shift gives speeds of 100, 200, 400, 800 or 1600.
        std::snprintf(line, sizeof line,
                      "%s kernel: [%u.%06u] eth%u: link up, %u Mbps, full duplex\n", stamp,
                      below(100000), below(1000000), below(4), 100u << below(5));
        break;
      default:
        std::snprintf(line, sizeof line,
                      "%s systemd[1]: Started session %u of user %s; next at %u:%02u\n", stamp,
                      below(10000), user(), below(24), below(60));
        break;
    }
    log += line;
  }
  return log;
}

std::string MakeAbRuns(std::size_t nBytes, unsigned nSeed) {
  std::mt19937 random(nSeed);
  std::string text;
  // 81 is the longest run, 80 bytes, and its space.
  text.reserve(nBytes + 81);
  while (text.size() < nBytes) {
    for (unsigned n = 1 + static_cast<unsigned>(random() % 80); n > 0; --n)
      text += random() % 2 == 0 ? 'a' : 'b';
    text += ' ';
  }
  // Cuts the overshoot to the exact size, which may fall inside the last run.
  text.resize(nBytes);
  return text;
}

}  // namespace bench
