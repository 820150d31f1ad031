// Writes pattern-grep's bash completion: the template given first, with
// @OPTIONS@ replaced by every option the command line reads and
// @VALUE_OPTIONS@ by those that take a value, to the file given second.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/grep_options.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

void Substitute(std::string& text, const std::string& name, const std::string& value) {
  for (std::size_t nAt = text.find(name); nAt != std::string::npos;
       nAt = text.find(name, nAt + value.size()))
    text.replace(nAt, name.size(), value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream content;
  content << in.rdbuf();
  if (!in) {
    std::cerr << "make_completion: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string script = content.str();
  Substitute(script, "@OPTIONS@", Joined(pattern_grep::OptionSpellings()));
  Substitute(script, "@VALUE_OPTIONS@", Joined(pattern_grep::ValueOptionSpellings()));
  std::ofstream out(argv[2]);
  out << script;
  if (!out.flush()) {
    std::cerr << "make_completion: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
