// What one search is asked to find, as the entry points hand it on.
#pragma once

#include <cstdint>
#include <string_view>

namespace pattern {

enum class SearchKind : std::uint8_t {
  kLeftmost,  // the leftmost match from szFrom on
  kAt,        // a match that starts at szFrom
  kWhole,     // a match that spans the whole text from szFrom, its start
};

// A text and where the search begins in it. A '^' holds only at szText, and
// nothing before szFrom is read. The text ends at its first NUL, or, where
// pEnd is not null, at pEnd if that comes first; nothing at or past pEnd is
// read.
struct SearchRequest {
  const char* szText;
  const char* szFrom;
  const char* pEnd;
  SearchKind nKind;
};

// The request for a text held by length, from offset nFrom; one the search
// refuses where nFrom lies outside it. An empty view may have no data.
inline SearchRequest ViewRequest(std::string_view text, std::size_t nFrom, SearchKind nKind) {
  if (text.data() == nullptr) text = std::string_view("", 0);
  if (nFrom > text.size()) return {text.data(), nullptr, nullptr, nKind};
  return {text.data(), text.data() + nFrom, text.data() + text.size(), nKind};
}

}  // namespace pattern
