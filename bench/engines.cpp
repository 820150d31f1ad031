/*
 * Joins compiler and library versions into one string for a run's record; macros fix each part at
 * compile time, except PCRE2's version, which the library itself reports at run time.
 */
#include "bench/engines.h"

namespace bench {

std::string DescribeBuild() {
#ifdef __clang__
  std::string s = "clang++ " __clang_version__;
#else
  std::string s = "g++ " __VERSION__;
#endif
#ifdef _GLIBCXX_RELEASE
  s += ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE);
#endif
#ifdef PATTERN_BENCH_HAVE_PCRE2
  char version[32] = "";
  pcre2_config(PCRE2_CONFIG_VERSION, version);
  s += std::string(", PCRE2 ") + version;
#endif
#ifdef PATTERN_BENCH_HAVE_RE2
  s += ", RE2";
#endif
#ifdef PATTERN_BENCH_HAVE_BOOST_REGEX
  // For example, 108300 gives 1 and 1083 % 1000 = 83, so "1.83"; the patch level is dropped.
  s += ", Boost.Regex " + std::to_string(BOOST_VERSION / 100000) + "." +
       std::to_string(BOOST_VERSION / 100 % 1000);
#endif
  return s;
}

}  // namespace bench
