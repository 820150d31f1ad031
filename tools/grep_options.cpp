#include "tools/grep_options.h"

#include <cstring>

namespace pattern_grep {
namespace {

struct OptionSpec {
  char chShort;  // 0: the option has only its long name
  const char* szLong;
  bool GrepOptions::*pFlag;
};

const OptionSpec kOptions[] = {
    {'i', "ignore-case", &GrepOptions::bIgnoreCase},
    {'v', "invert-match", &GrepOptions::bInvert},
    {'c', "count", &GrepOptions::bCount},
    {'n', "line-number", &GrepOptions::bLineNumber},
    {'o', "only-matching", &GrepOptions::bOnlyMatching},
    {'q', "quiet", &GrepOptions::bQuiet},
    {'z', "null-data", &GrepOptions::bNullData},
    {0, "groups", &GrepOptions::bGroups},
    {0, "dump", &GrepOptions::bDump},
    {'h', "help", &GrepOptions::bHelp},
    {0, "version", &GrepOptions::bVersion},
};

const OptionSpec* FindShort(char ch) {
  for (const OptionSpec& spec : kOptions)
    if (spec.chShort != 0 && spec.chShort == ch) return &spec;
  return nullptr;
}

const OptionSpec* FindLong(const char* szName) {
  for (const OptionSpec& spec : kOptions)
    if (std::strcmp(spec.szLong, szName) == 0) return &spec;
  return nullptr;
}

struct LimitSpec {
  const char* szLong;
  MatchLimit GrepOptions::*pLimit;
};

const LimitSpec kLimits[] = {
    {"match-limit", &GrepOptions::steps},
    {"stack-limit", &GrepOptions::stack},
};

// A decimal number that fits 64 bits.
bool ParseNumber(const char* sz, std::uint64_t& nValue) {
  nValue = 0;
  if (*sz == '\0') return false;
  for (; *sz != '\0'; ++sz) {
    if (*sz < '0' || *sz > '9') return false;
    const unsigned nDigit = static_cast<unsigned>(*sz - '0');
    if (nValue > (UINT64_MAX - nDigit) / 10) return false;
    nValue = nValue * 10 + nDigit;
  }
  return true;
}

// "--name=VALUE" or "--name VALUE" for a limit; i moves past a separate
// value. Returns false when szArg names no limit, with error left empty.
bool ParseLimit(int argc, const char* const* argv, int& i, GrepOptions& options,
                std::string& error) {
  const char* szName = argv[i] + 2;
  for (const LimitSpec& spec : kLimits) {
    const std::size_t nLength = std::strlen(spec.szLong);
    if (std::strncmp(szName, spec.szLong, nLength) != 0) continue;
    const char* szValue;
    if (szName[nLength] == '=') {
      szValue = szName + nLength + 1;
    } else if (szName[nLength] == '\0') {
      if (i + 1 >= argc) {
        error = std::string("option '--") + spec.szLong + "' requires an argument";
        return false;
      }
      szValue = argv[++i];
    } else {
      continue;
    }
    MatchLimit& limit = options.*spec.pLimit;
    if (!ParseNumber(szValue, limit.nValue)) {
      error = std::string("invalid number for --") + spec.szLong + ": '" + szValue + "'";
      return false;
    }
    limit.bFixed = true;
    return true;
  }
  return false;
}

// One argument that begins with "-" and is neither "-" nor "--".
bool ParseOption(const char* szArg, GrepOptions& options, std::string& error) {
  if (szArg[1] == '-') {
    const OptionSpec* pSpec = FindLong(szArg + 2);
    if (pSpec == nullptr) {
      error = std::string("unrecognized option '") + szArg + "'";
      return false;
    }
    options.*pSpec->pFlag = true;
    return true;
  }
  for (const char* p = szArg + 1; *p != '\0'; ++p) {
    const OptionSpec* pSpec = FindShort(*p);
    if (pSpec == nullptr) {
      error = std::string("invalid option -- '") + *p + "'";
      return false;
    }
    options.*pSpec->pFlag = true;
  }
  return true;
}

}  // namespace

bool ParseArguments(int argc, const char* const* argv, GrepOptions& options, std::string& error) {
  error.clear();
  std::vector<const char*> operands;
  bool bOptionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* szArg = argv[i];
    if (bOptionsEnded || szArg[0] != '-' || szArg[1] == '\0') {
      operands.push_back(szArg);
    } else if (std::strcmp(szArg, "--") == 0) {
      bOptionsEnded = true;
    } else if (szArg[1] == '-' && ParseLimit(argc, argv, i, options, error)) {
      continue;
    } else if (!error.empty() || !ParseOption(szArg, options, error)) {
      return false;
    }
  }
  if (operands.empty()) return options.bHelp || options.bVersion;
  options.pattern = operands.front();
  options.files.assign(operands.begin() + 1, operands.end());
  return true;
}

const char* UsageLine() {
  return "Usage: pattern-grep [OPTIONS] PATTERN [FILE...]\n";
}

const char* HelpText() {
  return "Usage: pattern-grep [OPTIONS] PATTERN [FILE...]\n"
         "Print the records of each FILE that PATTERN matches. With no FILE, or\n"
         "where FILE is -, read standard input. A record is a line without its\n"
         "newline.\n"
         "\n"
         "  -i, --ignore-case     ignore the case of the letters A to Z\n"
         "  -v, --invert-match    select the records that do not match\n"
         "  -c, --count           print only a count of the selected records\n"
         "  -n, --line-number     prefix each output line with its record's number\n"
         "  -o, --only-matching   print only the matched parts, one per line\n"
         "  -q, --quiet           print nothing; exit at the first selected record\n"
         "  -z, --null-data       records end at a NUL byte, and so do output lines\n"
         "      --groups          after each selected record, print its capture\n"
         "                        groups as N:\"text\"\n"
         "      --dump            print the compiled program and exit\n"
         "      --match-limit N   let one search run at most N instructions (0: no\n"
         "                        limit; default 100 million plus 1000 per byte)\n"
         "      --stack-limit N   let one search take at most N bytes of stack (0: no\n"
         "                        limit; default 1 GiB plus 64 per byte)\n"
         "  -h, --help            print this help and exit\n"
         "      --version         print the version and exit\n"
         "\n"
         "With several files, each output line begins with its file's name.\n"
         "A record that exhausts a limit is reported, neither selected nor counted.\n"
         "Exit status: 0 when a record was selected, 1 when none was, 2 on an error.\n";
}

}  // namespace pattern_grep
