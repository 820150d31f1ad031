// Rewrites a small table from standard input. Its first line is a term,
// taken literally, to mark wherever it occurs; each later line is split into
// its fields at commas, and in each field the ISO dates are turned into
// day.month.year and the term is marked.
#include <pattern/match_context.h>
#include <pattern/pattern.h>
#include <pattern/replace.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Stops the program where a call did not succeed.
void Check(pattern::EditStatus nStatus, const pattern::CMatchContext& context) {
  if (nStatus == pattern::EDIT_OK) return;
  std::fprintf(stderr, "rewrite: %s", pattern::DescribeEditStatus(nStatus));
  if (nStatus == pattern::EDIT_SEARCH_FAILED)
    std::fprintf(stderr, ": %s", pattern::DescribeMatchStatus(context.m_nStatus));
  std::fprintf(stderr, "\n");
  std::exit(2);
}

}  // namespace

int main() {
  pattern::CMatchContext context;
  std::string term;
  if (!std::getline(std::cin, term)) return 0;
  std::string termPattern;
  Check(pattern::QuoteLiteral(term, &termPattern), context);

  pattern::CPattern marked, separator, date;
  if (marked.Parse(termPattern, true) != pattern::PARSE_OK ||
      separator.Parse(",\\b*", true) != pattern::PARSE_OK ||
      date.Parse("{\\d\\d\\d\\d}-{\\d\\d}-{\\d\\d}", true) != pattern::PARSE_OK)
    return 2;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string_view> fields;
    Check(pattern::Split(separator, line, context, &fields), context);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string dated, done;
      Check(pattern::ReplaceAll(date, fields[i], "\\2.\\1.\\0", &dated, context), context);
      Check(pattern::ReplaceAll(marked, dated, "<<\\&>>", &done, context), context);
      std::printf("%s[%s]", i == 0 ? "" : " ", done.c_str());
    }
    std::printf("\n");
  }
  return 0;
}
