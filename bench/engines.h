// The engines the suite compares, behind one small interface that the
// benchmark templates are instantiated with, so no virtual call sits in a
// timed loop. Each peer is compiled in only when its library was found.
//
// Every engine provides:
//   static const char* Name();
//   static const char* Unsupported(const Syntax&);  // why it cannot run it, or null
//   void Compile(const Syntax&);                     // throws EngineError
//   bool Find(Text, std::size_t nFrom, Span*, int nSpans);  // throws EngineError
//   void DropContext();  // the next Find matches with a fresh context
// Find looks for the leftmost match at or after nFrom and fills nSpans
// spans: the whole match, then the capture groups in order. The context is
// what a caller may keep from one match to the next (this engine's
// CMatchContext, PCRE2's match data, the match results of std::regex and
// Boost); RE2 keeps none.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "pattern/match_context.h"
#include "pattern/pattern.h"

#ifdef PATTERN_BENCH_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef PATTERN_BENCH_HAVE_RE2
#include <re2/re2.h>
#endif
#ifdef PATTERN_BENCH_HAVE_BOOST_REGEX
#include <boost/regex.hpp>
#endif

namespace bench {

// A NUL-terminated text and its length; this engine needs the NUL.
struct Text {
  const char* pData;
  std::size_t nSize;
};

constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// Offsets into the text; kNoPosition for a group that took no part.
struct Span {
  std::size_t nBegin = kNoPosition;
  std::size_t nEnd = kNoPosition;
  bool operator==(const Span& other) const { return nBegin == other.nBegin && nEnd == other.nEnd; }
};

// One workload's pattern in each syntax. Each peer's pattern and options
// make «.» any byte and the end anchor the very end, as in this dialect.
struct Syntax {
  const char* szPattern;  // this engine's dialect
  const char* szPerl;     // PCRE2, RE2 and Boost.Regex
  const char* szEcma;     // std::regex; null when szPerl serves
  bool bIgnoreCase;
  bool bBackReferences;
  // Exponential for a plain backtracking search: only the engines that
  // bound it (memos, a match limit, or no backtracking at all) run it.
  bool bExplosive = false;
};

// A compile error, or a match that an engine gave up on (a resource limit).
struct EngineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// This engine as it comes, with memoized backtracking off, or with the
// automaton off, so that the backtracker with memos runs alone; or plain:
// the program as compiled, with no plan and no automaton, the oracle of
// the others.
enum class PatternWay { kDefault, kNoMemo, kBacktrack, kPlain };

template <PatternWay kWay>
class PatternEngine {
 public:
  static const char* Name() {
    switch (kWay) {
      case PatternWay::kDefault: return "pattern";
      case PatternWay::kNoMemo: return "pattern-nomemo";
      case PatternWay::kBacktrack: return "pattern-backtrack";
      case PatternWay::kPlain: return "pattern-plain";
    }
    return "";
  }
  static const char* Unsupported(const Syntax& syntax) {
    return kWay == PatternWay::kNoMemo && syntax.bExplosive ? "exponential without memos" : nullptr;
  }

  void Compile(const Syntax& syntax) {
    const pattern::ParseError nError = m_Pattern.Parse(syntax.szPattern, !syntax.bIgnoreCase);
    if (nError != pattern::PARSE_OK) throw EngineError(pattern::GetParseErrorName(nError));
  }

  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    if (!m_Context) {
      m_Context.emplace();
      m_Context->m_bMemoize = kWay != PatternWay::kNoMemo;
      m_Context->m_bAutomaton = kWay == PatternWay::kDefault || kWay == PatternWay::kNoMemo;
      m_Context->m_bRunPlan = kWay != PatternWay::kPlain;
    }
    pattern::CMatchContext& context = *m_Context;
    if (!m_Pattern.MatchFrom(text.pData, text.pData + nFrom, &context)) {
      if (context.m_nStatus != pattern::MATCH_NONE) {
        throw EngineError(std::string("Match stopped: ") +
                          pattern::GetMatchStatusName(context.m_nStatus));
      }
      return false;
    }
    pSpans[0] = ToSpan(text, context.m_Match.szStart, context.m_Match.szEnd);
    for (int i = 1; i < nSpans; ++i) {
      const char* szStart = nullptr;
      const char* szEnd = nullptr;
      if (static_cast<std::uint32_t>(i - 1) < context.m_nGroups) {
        context.GetGroup(i - 1, &szStart, &szEnd);
      }
      pSpans[i] = ToSpan(text, szStart, szEnd);
    }
    return true;
  }

  void DropContext() { m_Context.reset(); }

 private:
  // A final «$» consumes the terminating NUL, so an end can lie one past
  // the text; the peers report the text's end there.
  static Span ToSpan(Text text, const char* szStart, const char* szEnd) {
    if (szStart == nullptr || szEnd == nullptr) return Span{};
    auto offset = [&](const char* sz) {
      const auto n = static_cast<std::size_t>(sz - text.pData);
      return n < text.nSize ? n : text.nSize;
    };
    return Span{offset(szStart), offset(szEnd)};
  }

  pattern::CPattern m_Pattern;
  // Made by the first Find, so that compiling is timed alone.
  std::optional<pattern::CMatchContext> m_Context;
};

class StdRegexEngine {
 public:
  static const char* Name() { return "std::regex"; }
  // It backtracks by recursion, one level per byte, with no limit.
  static const char* Unsupported(const Syntax& syntax) {
    return syntax.bExplosive ? "exponential, with no limit" : nullptr;
  }

  void Compile(const Syntax& syntax) {
    auto flags = std::regex::ECMAScript;
    if (syntax.bIgnoreCase) flags |= std::regex::icase;
    try {
      m_Regex.assign(syntax.szEcma != nullptr ? syntax.szEcma : syntax.szPerl, flags);
    } catch (const std::regex_error& error) {
      throw EngineError(error.what());
    }
  }

  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    // With match_prev_avail the byte before nFrom is context, not a start.
    const auto flags =
        nFrom > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
    try {
      if (!std::regex_search(text.pData + nFrom, text.pData + text.nSize, m_Match, m_Regex,
                             flags)) {
        return false;
      }
    } catch (const std::regex_error& error) {
      throw EngineError(error.what());
    }
    for (int i = 0; i < nSpans; ++i) {
      const auto& sub = m_Match[static_cast<std::size_t>(i)];
      pSpans[i] = sub.matched ? Span{static_cast<std::size_t>(sub.first - text.pData),
                                     static_cast<std::size_t>(sub.second - text.pData)}
                              : Span{};
    }
    return true;
  }

  void DropContext() { m_Match = std::cmatch(); }

 private:
  std::regex m_Regex;
  std::cmatch m_Match;
};

#ifdef PATTERN_BENCH_HAVE_PCRE2
// kJit picks pcre2_jit_match over a JIT-compiled pattern; otherwise the
// pattern is never JIT-compiled and pcre2_match interprets it.
template <bool kJit>
class Pcre2Engine {
 public:
  static const char* Name() { return kJit ? "pcre2-jit" : "pcre2"; }
  static const char* Unsupported(const Syntax&) { return nullptr; }

  void Compile(const Syntax& syntax) {
    m_pData.reset();
    m_pCode.reset();
    int nError = 0;
    PCRE2_SIZE nOffset = 0;
    const std::uint32_t nOptions = PCRE2_DOTALL | (syntax.bIgnoreCase ? PCRE2_CASELESS : 0u);
    m_pCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(syntax.szPerl), PCRE2_ZERO_TERMINATED,
                                nOptions, &nError, &nOffset, nullptr));
    if (!m_pCode) throw EngineError(Message(nError));
    if (kJit) {
      nError = pcre2_jit_compile(m_pCode.get(), PCRE2_JIT_COMPLETE);
      if (nError != 0) throw EngineError(Message(nError));
    }
  }

  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    // Made here, not in Compile, so that compiling is timed alone.
    if (!m_pData) {
      m_pData.reset(pcre2_match_data_create_from_pattern(m_pCode.get(), nullptr));
      if (!m_pData) throw EngineError("out of memory");
    }
    const auto pSubject = reinterpret_cast<PCRE2_SPTR>(text.pData);
    const int nResult =
        kJit
            ? pcre2_jit_match(m_pCode.get(), pSubject, text.nSize, nFrom, 0, m_pData.get(), nullptr)
            : pcre2_match(m_pCode.get(), pSubject, text.nSize, nFrom, 0, m_pData.get(), nullptr);
    if (nResult == PCRE2_ERROR_NOMATCH) return false;
    if (nResult < 0) throw EngineError(Message(nResult));
    const PCRE2_SIZE* pOffsets = pcre2_get_ovector_pointer(m_pData.get());
    for (int i = 0; i < nSpans; ++i) {
      const PCRE2_SIZE nBegin = i < nResult ? pOffsets[2 * i] : PCRE2_UNSET;
      pSpans[i] = nBegin == PCRE2_UNSET ? Span{} : Span{nBegin, pOffsets[2 * i + 1]};
    }
    return true;
  }

  void DropContext() { m_pData.reset(); }

 private:
  static std::string Message(int nError) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(nError, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
  }

  struct FreeCode {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
  };
  struct FreeData {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
  };
  std::unique_ptr<pcre2_code, FreeCode> m_pCode;
  std::unique_ptr<pcre2_match_data, FreeData> m_pData;
};
#endif

#ifdef PATTERN_BENCH_HAVE_RE2
class Re2Engine {
 public:
  static const char* Name() { return "re2"; }
  static const char* Unsupported(const Syntax& syntax) {
    return syntax.bBackReferences ? "no back-references" : nullptr;
  }

  void Compile(const Syntax& syntax) {
    // Latin-1 makes «.» one byte, as in this dialect.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_dot_nl(true);
    options.set_case_sensitive(!syntax.bIgnoreCase);
    options.set_log_errors(false);
    m_pRegex = std::make_unique<RE2>(syntax.szPerl, options);
    if (!m_pRegex->ok()) throw EngineError(m_pRegex->error());
    m_nSpans = 1 + m_pRegex->NumberOfCapturingGroups();
  }

  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    // RE2 refuses to fill more spans than the pattern has groups.
    const int nAsked = nSpans < m_nSpans ? nSpans : m_nSpans;
    re2::StringPiece pieces[kMaxSpans];
    if (nAsked > kMaxSpans) throw EngineError("too many groups asked for");
    if (!m_pRegex->Match(re2::StringPiece(text.pData, text.nSize), nFrom, text.nSize,
                         RE2::UNANCHORED, pieces, nAsked)) {
      return false;
    }
    for (int i = 0; i < nSpans; ++i) {
      const re2::StringPiece& piece = pieces[i < nAsked ? i : 0];
      if (i >= nAsked || piece.data() == nullptr) {
        pSpans[i] = Span{};
        continue;
      }
      const auto nBegin = static_cast<std::size_t>(piece.data() - text.pData);
      pSpans[i] = Span{nBegin, nBegin + piece.size()};
    }
    return true;
  }

  void DropContext() {}

 private:
  static constexpr int kMaxSpans = 8;
  std::unique_ptr<RE2> m_pRegex;
  int m_nSpans = 1;
};
#endif

#ifdef PATTERN_BENCH_HAVE_BOOST_REGEX
class BoostRegexEngine {
 public:
  static const char* Name() { return "boost"; }
  static const char* Unsupported(const Syntax&) { return nullptr; }

  void Compile(const Syntax& syntax) {
    // Boost's Perl syntax is multi-line by default; no_mod_m turns that off.
    auto flags = boost::regex::perl | boost::regex::no_mod_m | boost::regex::mod_s;
    if (syntax.bIgnoreCase) flags |= boost::regex::icase;
    try {
      m_Regex.assign(syntax.szPerl, flags);
    } catch (const std::exception& error) {
      throw EngineError(error.what());
    }
  }

  bool Find(Text text, std::size_t nFrom, Span* pSpans, int nSpans) {
    const auto flags = nFrom > 0 ? boost::match_prev_avail : boost::match_default;
    try {
      if (!boost::regex_search(text.pData + nFrom, text.pData + text.nSize, m_Match, m_Regex,
                               flags)) {
        return false;
      }
    } catch (const std::runtime_error& error) {
      // Boost stops a match whose backtracking exceeds its bounds, and
      // explains at length; the first sentence says it.
      const std::string what = error.what();
      throw EngineError(what.substr(0, what.find(". ")));
    }
    for (int i = 0; i < nSpans; ++i) {
      const auto& sub = m_Match[i];
      pSpans[i] = sub.matched ? Span{static_cast<std::size_t>(sub.first - text.pData),
                                     static_cast<std::size_t>(sub.second - text.pData)}
                              : Span{};
    }
    return true;
  }

  void DropContext() { m_Match = boost::cmatch(); }

 private:
  boost::regex m_Regex;
  boost::cmatch m_Match;
};
#endif

// Calls f with a null Engine* for every engine built in, in the order of the
// result tables.
template <typename F>
void ForEachEngine(F&& f) {
  f(static_cast<PatternEngine<PatternWay::kDefault>*>(nullptr));
  f(static_cast<PatternEngine<PatternWay::kNoMemo>*>(nullptr));
  f(static_cast<PatternEngine<PatternWay::kBacktrack>*>(nullptr));
  f(static_cast<PatternEngine<PatternWay::kPlain>*>(nullptr));
#ifdef PATTERN_BENCH_HAVE_PCRE2
  f(static_cast<Pcre2Engine<false>*>(nullptr));
  f(static_cast<Pcre2Engine<true>*>(nullptr));
#endif
#ifdef PATTERN_BENCH_HAVE_RE2
  f(static_cast<Re2Engine*>(nullptr));
#endif
#ifdef PATTERN_BENCH_HAVE_BOOST_REGEX
  f(static_cast<BoostRegexEngine*>(nullptr));
#endif
  f(static_cast<StdRegexEngine*>(nullptr));
}

// The compiler and the peers' versions, for the record of a run.
std::string DescribeBuild();

// The engine that the tables measure every other against.
constexpr const char* kReferenceEngine = "pcre2";

}  // namespace bench
