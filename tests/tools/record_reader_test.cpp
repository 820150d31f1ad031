// The record reader, through the scanner that hands out its records one by
// one: records cut at every position of the read blocks, their terminating
// NUL, read errors and how far the buffer grows.
#include "tools/record_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/tools/temp_file.h"
#include "tools/file_mapping.h"
#include "tools/record_matcher.h"
#include "tools/record_scanner.h"

namespace {

using namespace std::string_literals;
using pattern_grep::CRecordMatcher;
using pattern_grep::CRecordReader;
using pattern_grep::CRecordScanner;
using pattern_grep::Record;
using pattern_grep_test::CTempFile;

class CInput {
 public:
  explicit CInput(const std::string& content) : m_file(content) {
    m_fd = open(m_file.Path().c_str(), O_RDONLY);
  }
  CInput(const CInput&) = delete;
  CInput& operator=(const CInput&) = delete;
  ~CInput() { close(m_fd); }
  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_file.Path(); }

 private:
  CTempFile m_file;
  int m_fd = -1;
};

// Every record of reader, checking that each is NUL-terminated in place,
// begins one terminator behind the record before it and has the next
// number.
std::vector<std::string> ReadAll(CRecordReader& reader, char chEnd) {
  CRecordScanner scanner(reader, chEnd, nullptr);
  std::vector<std::string> records;
  Record record;
  std::uint64_t nOffset = 0;
  while (scanner.Next(record, true)) {
    EXPECT_EQ(record.pText[record.nLength], '\0');
    EXPECT_EQ(record.nOffset, nOffset);
    EXPECT_EQ(scanner.Number(), records.size() + 1);
    nOffset += record.nLength + 1;
    records.emplace_back(record.pText, record.nLength);
  }
  EXPECT_FALSE(scanner.Next(record, true)) << "the end of the input stays the end";
  return records;
}

struct SplitCase {
  std::string content;
  char chEnd;
  std::vector<std::string> records;
};

TEST(GrepRecordReader, SplitsAtEveryBlockSize) {
  const SplitCase cases[] = {
      {"", '\n', {}},
      {"\n", '\n', {""}},
      {"\n\n", '\n', {"", ""}},
      {"a", '\n', {"a"}},
      {"a\n", '\n', {"a"}},
      {"a\nb", '\n', {"a", "b"}},
      {"one\ntwo\n\nthree", '\n', {"one", "two", "", "three"}},
      // A NUL byte inside a line stays part of it.
      {"a\0b\nc\0"s, '\n', {"a\0b"s, "c\0"s}},
      {"\0"s, '\0', {""}},
      {"a\nb\0c\0"s, '\0', {"a\nb", "c"}},
      {"a\0\0b"s, '\0', {"a", "", "b"}},
  };
  for (const SplitCase& c : cases) {
    for (std::size_t nReadSize : {1, 2, 3, 5, 64}) {
      SCOPED_TRACE(testing::PrintToString(c.content) + " in blocks of " +
                   std::to_string(nReadSize));
      CInput input(c.content);
      CRecordReader reader(input.Fd(), c.chEnd, nReadSize);
      EXPECT_EQ(ReadAll(reader, c.chEnd), c.records);
      EXPECT_EQ(reader.Error(), 0);
    }
  }
}

// Once a NUL byte has been read, each one ends a record as the terminator
// does, as grep cuts a binary file into lines; before that, records hold
// what they hold. The records of the input are those it would have with
// NUL bytes turned into newlines, and so are their offsets.
struct BinaryCase {
  std::string content;
  std::vector<std::string> records;
};

TEST(GrepRecordReader, CutsBinaryInputAtNulBytes) {
  const BinaryCase cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\0b\nc"s, {"a", "b", "c"}},
      {"a\0"s, {"a"}},
      {"a\0\0"s, {"a", ""}},
      {"\0"s, {""}},
      {"a\n\0"s, {"a", ""}},
      {"ab\0cd\n\0\0xy\0\nfox\0"s, {"ab", "cd", "", "", "xy", "", "fox"}},
  };
  for (const BinaryCase& c : cases) {
    for (std::size_t nReadSize : {1, 2, 3, 64}) {
      SCOPED_TRACE(testing::PrintToString(c.content) + " in blocks of " +
                   std::to_string(nReadSize));
      CInput input(c.content);
      CRecordReader reader(input.Fd(), '\n', nReadSize);
      reader.DetectBinary();
      EXPECT_EQ(ReadAll(reader, '\n'), c.records);
      EXPECT_EQ(reader.BinaryFrom() != UINT64_MAX, c.content.find('\0') != std::string::npos);
    }
  }
}

// A NUL byte makes the input binary from the block that holds it on: the
// records handed out before are as they were, and the first block of 16
// bytes here holds "one two\nthree\nfo".
TEST(GrepRecordReader, BinaryFromTheBlockWithTheNul) {
  CInput input("one\0two\nthree\nfour\0five\n"s);
  CRecordReader reader(input.Fd(), '\n', 16);
  reader.DetectBinary();
  CRecordScanner scanner(reader, '\n', nullptr);
  Record record;
  ASSERT_TRUE(scanner.Next(record, true));
  EXPECT_EQ(std::string(record.pText, record.nLength), "one");
  EXPECT_TRUE(scanner.IsBinary());
  CInput late("one two\nthree\nfour\0five\n"s);
  CRecordReader lateReader(late.Fd(), '\n', 16);
  lateReader.DetectBinary();
  CRecordScanner lateScanner(lateReader, '\n', nullptr);
  std::vector<std::string> records;
  std::vector<bool> binary;
  while (lateScanner.Next(record, true)) {
    records.emplace_back(record.pText, record.nLength);
    binary.push_back(lateScanner.IsBinary());
  }
  EXPECT_EQ(records, (std::vector<std::string>{"one two", "three", "four", "five"}));
  EXPECT_EQ(binary, (std::vector<bool>{false, false, true, true}));
}

TEST(GrepRecordReader, ReportsAReadError) {
  const int fd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  CRecordReader reader(fd, '\n');
  EXPECT_FALSE(reader.Advance());
  EXPECT_EQ(reader.Error(), EISDIR);
  close(fd);
}

// The buffer holds the longest record and a block, however long the input.
TEST(GrepRecordReader, BufferFollowsTheLongestRecord) {
  constexpr std::size_t kReadSize = 4096;
  // A reader takes the buffer the last one on this thread left; this one
  // holds it, so that the readers below start with none.
  CInput spare("");
  CRecordReader holder(spare.Fd(), '\n', 1);
  std::string shortLines;
  for (int i = 0; i < 20000; ++i) shortLines += "0123456789\n";
  {
    CInput input(shortLines);
    CRecordReader reader(input.Fd(), '\n', kReadSize);
    EXPECT_EQ(ReadAll(reader, '\n').size(), 20000u);
    EXPECT_LE(reader.BufferSize(), 2 * (kReadSize + 1));
  }
  const std::string longRecord(1 << 20, 'x');
  CInput input(shortLines + longRecord + "\n" + shortLines);
  CRecordReader reader(input.Fd(), '\n', kReadSize);
  const std::vector<std::string> records = ReadAll(reader, '\n');
  ASSERT_EQ(records.size(), 40001u);
  EXPECT_TRUE(records[20000] == longRecord);
  EXPECT_GE(reader.BufferSize(), longRecord.size());
  EXPECT_LE(reader.BufferSize(), 2 * (longRecord.size() + kReadSize + 1));
}

// A mapped file reads as the same records as one read, with a NUL byte
// making it binary from the same block on; the range of a block holds the
// records that begin in it.
TEST(GrepRecordReader, MappedAsRead) {
  std::string content;
  for (int i = 0; content.size() < 3 * CRecordReader::kReadSize; ++i)
    content += std::string(static_cast<std::size_t>(i % 97), 'a') + "\n";
  std::string binary = content;
  binary[2 * CRecordReader::kReadSize + 5] = '\0';
  for (const std::string& text : {content, binary, content + "last"}) {
    CInput input(text);
    CRecordReader readReader(input.Fd(), '\n');
    readReader.DetectBinary();
    const std::vector<std::string> records = ReadAll(readReader, '\n');
    const pattern_grep::CFileMapping mapping(input.Fd(), text.size());
    ASSERT_NE(mapping.Data(), nullptr);
    CRecordReader mappedReader(input.Fd(), '\n');
    mappedReader.DetectBinary();
    mappedReader.UseMapping(mapping);
    EXPECT_TRUE(ReadAll(mappedReader, '\n') == records);
    EXPECT_EQ(mappedReader.BinaryFrom(), readReader.BinaryFrom());
    EXPECT_EQ(mappedReader.Error(), 0);
  }
  CInput input(content);
  const pattern_grep::CFileMapping mapping(input.Fd(), content.size());
  std::size_t nRecords = 0;
  std::uint64_t nOffset = 0;
  for (std::uint64_t nBegin = 0; nBegin < content.size(); nBegin += CRecordReader::kReadSize) {
    CRecordReader reader(input.Fd(), '\n');
    reader.SetRange(nBegin, nBegin + CRecordReader::kReadSize);
    reader.UseMapping(mapping);
    CRecordScanner scanner(reader, '\n', nullptr);
    for (Record record; scanner.Next(record, true); ++nRecords) {
      ASSERT_EQ(record.nOffset, nOffset);
      EXPECT_EQ(std::string(record.pText, record.nLength), std::string(nRecords % 97, 'a'));
      nOffset += record.nLength + 1;
    }
  }
  EXPECT_EQ(nOffset, content.size());
}

// A file that shrinks while it is mapped is a read error of that file, not
// a bus error that ends the program.
TEST(GrepRecordReader, ShrunkMappingIsAReadError) {
  const std::string content(8 * CRecordReader::kReadSize, 'x');
  CInput input(content + "\n");
  const pattern_grep::CFileMapping mapping(input.Fd(), content.size() + 1);
  ASSERT_NE(mapping.Data(), nullptr);
  CRecordReader reader(input.Fd(), '\n');
  reader.UseMapping(mapping);
  ASSERT_EQ(truncate(input.Path().c_str(), 100), 0);
  while (reader.Advance()) {
  }
  EXPECT_EQ(reader.Error(), EIO);
  EXPECT_TRUE(mapping.LostPages());
}

// The records a scanner says match, known from the engine's search across
// the buffer, from the bytes every match needs, or from each record alone,
// are those that a search of each record alone finds: handed out one by
// one, or only the candidates, and with several patterns, binary records,
// records without a terminator and NUL-separated records.
TEST(GrepRecordScanner, TheRecordsSelectedAreThoseThatMatchAlone) {
  const struct {
    std::vector<const char*> patterns;
    bool bWord;
  } cases[] = {
      {{"ab"}, false}, {{"\\c+ing"}, false}, {{"\\z\\.\\z"}, false},  {{"^b"}, false},
      {{"b$"}, false}, {{"{a}\\0"}, false},  {{"x", "ab|ca"}, false}, {{"{b}\\0", "ing"}, false},
      {{"ab"}, true},  {{"[^a]*"}, false},
  };
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    static const char* const kWords[] = {"ab", "ring", "1.2", "b", "ca", "aa", "x", "bb", " "};
    for (int k = 0; k < (i * 7) % 6; ++k) text += kWords[(i * 13 + k * 5) % 9];
    text += '\n';
  }
  // Binary from the read block that holds the NUL on; the last record
  // lacks its terminator.
  const std::string binary = text.substr(0, 200000) + '\0' + text.substr(200000) + "ab";
  std::string nulRecords = text;
  std::replace(nulRecords.begin(), nulRecords.end(), '\n', '\0');
  for (const auto& c : cases) {
    for (const char chEnd : {'\n', '\0'}) {
      for (const bool bEvery : {false, true}) {
        SCOPED_TRACE(std::string(c.patterns[0]) + (chEnd == '\0' ? " -z" : "") +
                     (bEvery ? " every record" : " candidates"));
        pattern_grep::PatternSettings settings;
        settings.bWord = c.bWord;
        CRecordMatcher matcher(settings);
        for (const char* szPattern : c.patterns) ASSERT_TRUE(matcher.AddPattern(szPattern));
        ASSERT_TRUE(matcher.CompilePatterns());
        CRecordMatcher alone(matcher);
        const std::string& content = chEnd == '\0' ? nulRecords : binary;
        // A binary input's NUL ends a record too.
        std::vector<std::uint64_t> expected;
        std::size_t nStart = 0;
        while (nStart < content.size()) {
          std::size_t nEnd = content.find_first_of(std::string(1, chEnd) + '\0', nStart);
          if (nEnd == std::string::npos) nEnd = content.size();
          const std::string piece = content.substr(nStart, nEnd - nStart);
          alone.SetRecord({piece.c_str(), piece.size(), nStart});
          if (alone.Search(0) == pattern_grep::SearchResult::kFound) expected.push_back(nStart);
          nStart = nEnd + 1;
        }
        CInput input(content);
        CRecordReader reader(input.Fd(), chEnd);
        if (chEnd == '\n') reader.DetectBinary();
        CRecordScanner scanner(reader, chEnd, &matcher, false);
        std::vector<std::uint64_t> found;
        for (Record record; scanner.Next(record, bEvery);) {
          bool bMatches = scanner.IsKnownMatch();
          if (!bMatches && scanner.IsCandidate()) {
            matcher.SetRecord(record, false);
            bMatches = matcher.Search(0) == pattern_grep::SearchResult::kFound;
          }
          if (bMatches) found.push_back(record.nOffset);
        }
        const auto difference =
            std::mismatch(found.begin(), found.end(), expected.begin(), expected.end());
        EXPECT_TRUE(difference.first == found.end() && difference.second == expected.end())
            << found.size() << " records found, " << expected.size() << " expected; first apart: "
            << (difference.first != found.end() ? std::to_string(*difference.first) : "none")
            << " found, "
            << (difference.second != expected.end() ? std::to_string(*difference.second) : "none")
            << " expected";
      }
    }
  }
}

}  // namespace
