#include "pattern/replace.h"

#include <new>
#include <stdexcept>

#include "pattern/matches.h"

namespace pattern {
namespace {

// The group number that stands for the whole match.
constexpr std::uint32_t kWholeMatch = UINT32_MAX;

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

bool IsAsciiLetterOrDigit(unsigned char ch) {
  return IsDigit(static_cast<char>(ch)) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// Reads replacement for a pattern with nGroups groups: onText(run) for each
// run of bytes that stand for themselves, onGroup(n) for each `\N`, and
// onGroup(kWholeMatch) for each `\&`. Stops at the first fault, with the
// offset of its backslash in *pnOffset where given.
template <typename OnText, typename OnGroup>
EditStatus ReadReplacement(std::string_view replacement, std::uint32_t nGroups, OnText&& onText,
                           OnGroup&& onGroup, std::size_t* pnOffset) {
  const std::size_t nLength = replacement.size();
  std::size_t nRun = 0;  // where the bytes that stand for themselves began
  std::size_t i = 0;
  while (i < nLength) {
    if (replacement[i] != '\\') {
      ++i;
      continue;
    }
    onText(replacement.substr(nRun, i - nRun));
    const std::size_t nBackslash = i++;
    const char chNext = i < nLength ? replacement[i] : '\0';
    if (chNext == '\\') {
      nRun = i++;  // the second backslash begins the next run
    } else if (chNext == '&') {
      onGroup(kWholeMatch);
      nRun = ++i;
    } else if (IsDigit(chNext)) {
      // Past nGroups the number can only grow, so it stops counting there
      // and cannot overflow.
      std::uint64_t nGroup = 0;
      for (; i < nLength && IsDigit(replacement[i]); ++i)
        if (nGroup <= nGroups) nGroup = nGroup * 10 + static_cast<unsigned>(replacement[i] - '0');
      if (nGroup >= nGroups) {
        if (pnOffset != nullptr) *pnOffset = nBackslash;
        return EDIT_BAD_GROUP;
      }
      onGroup(static_cast<std::uint32_t>(nGroup));
      nRun = i;
    } else {
      if (pnOffset != nullptr) *pnOffset = nBackslash;
      return EDIT_BAD_ESCAPE;
    }
  }
  onText(replacement.substr(nRun));
  return EDIT_OK;
}

// What work returns, or EDIT_OUT_OF_MEMORY where a string or vector it
// fills cannot grow: the library throws nothing.
template <typename Work>
EditStatus WithoutThrowing(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return EDIT_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return EDIT_OUT_OF_MEMORY;
  }
}

// The text that a search of text sees: up to its first NUL. A view without
// data, such as std::string_view(), is the empty text.
std::string_view Searched(std::string_view text) {
  if (text.data() == nullptr) return std::string_view("", 0);
  return text.substr(0, text.find('\0'));
}

EditStatus ReplaceMatches(const CPattern& pattern, std::string_view text,
                          std::string_view replacement, bool bAll, std::string* pOut,
                          CMatchContext& context, std::size_t* pnReplaced) {
  if (pOut == nullptr) return EDIT_BAD_INPUT;
  if (!pattern.HasProgram()) {
    context.m_nStatus = MATCH_NO_PROGRAM;
    return EDIT_SEARCH_FAILED;
  }
  const EditStatus nChecked = CheckReplacement(pattern, replacement);
  if (nChecked != EDIT_OK) return nChecked;
  const std::string_view searched = Searched(text);
  return WithoutThrowing([&] {
    std::string out;
    const char* pCopied = searched.data();  // where the bytes not yet in out begin
    std::size_t nReplaced = 0;
    const MatchStatus nStatus =
        ForEachMatch(pattern, searched, context, [&](const CMatchContext& match) {
          out.append(pCopied, match.m_Match.szStart);
          ReadReplacement(
              replacement, match.m_nGroups, [&](std::string_view run) { out.append(run); },
              [&](std::uint32_t nGroup) {
                const MatchGroup& group =
                    nGroup == kWholeMatch ? match.m_Match : match.m_pGroups[nGroup];
                if (group.szStart != nullptr) out.append(group.szStart, group.szEnd);
              },
              nullptr);
          pCopied = match.m_Match.szEnd;
          ++nReplaced;
          return bAll;
        });
    if (nStatus != MATCH_NONE) return EDIT_SEARCH_FAILED;
    out.append(pCopied, searched.data() + searched.size());
    *pOut = std::move(out);
    if (pnReplaced != nullptr) *pnReplaced = nReplaced;
    return EDIT_OK;
  });
}

}  // namespace

EditStatus QuoteLiteral(std::string_view text, std::string* pPattern) {
  if (pPattern == nullptr) return EDIT_BAD_INPUT;
  if (text.find('\0') != std::string_view::npos) return EDIT_NUL_IN_TEXT;
  const auto needsBackslash = [](char ch) {
    const unsigned char uch = static_cast<unsigned char>(ch);
    return uch < 128 && !IsAsciiLetterOrDigit(uch);
  };
  return WithoutThrowing([&] {
    std::size_t nLength = text.size();
    for (const char ch : text) nLength += needsBackslash(ch) ? 1 : 0;
    std::string pattern;
    pattern.reserve(nLength);
    for (const char ch : text) {
      if (needsBackslash(ch)) pattern += '\\';
      pattern += ch;
    }
    *pPattern = std::move(pattern);
    return EDIT_OK;
  });
}

EditStatus CheckReplacement(const CPattern& pattern, std::string_view replacement,
                            std::size_t* pnOffset) {
  return ReadReplacement(
      replacement, pattern.m_nGroups, [](std::string_view) {}, [](std::uint32_t) {}, pnOffset);
}

EditStatus ReplaceFirst(const CPattern& pattern, std::string_view text,
                        std::string_view replacement, std::string* pOut, CMatchContext& context,
                        std::size_t* pnReplaced) {
  return ReplaceMatches(pattern, text, replacement, false, pOut, context, pnReplaced);
}

EditStatus ReplaceAll(const CPattern& pattern, std::string_view text, std::string_view replacement,
                      std::string* pOut, CMatchContext& context, std::size_t* pnReplaced) {
  return ReplaceMatches(pattern, text, replacement, true, pOut, context, pnReplaced);
}

EditStatus Split(const CPattern& pattern, std::string_view text, CMatchContext& context,
                 std::vector<std::string_view>* pPieces) {
  if (pPieces == nullptr) return EDIT_BAD_INPUT;
  const std::string_view searched = Searched(text);
  return WithoutThrowing([&] {
    std::vector<std::string_view> pieces;
    const char* pPiece = searched.data();  // where the next piece begins
    const auto addPiece = [&](const char* pEnd) {
      pieces.emplace_back(pPiece, static_cast<std::size_t>(pEnd - pPiece));
    };
    const MatchStatus nStatus =
        ForEachMatch(pattern, searched, context, [&](const CMatchContext& match) {
          addPiece(match.m_Match.szStart);
          pPiece = match.m_Match.szEnd;
          return true;
        });
    if (nStatus != MATCH_NONE) return EDIT_SEARCH_FAILED;
    addPiece(searched.data() + searched.size());
    pPieces->swap(pieces);
    return EDIT_OK;
  });
}

}  // namespace pattern
