// The record reader: records cut at every position of the read blocks,
// their terminating NUL, read errors and how far the buffer grows.
#include "tools/record_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/tools/temp_file.h"

namespace {

using namespace std::string_literals;
using pattern_grep::CRecordReader;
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

 private:
  CTempFile m_file;
  int m_fd = -1;
};

// Every record of reader, checking that each is NUL-terminated in place
// and begins one terminator behind the record before it.
std::vector<std::string> ReadAll(CRecordReader& reader) {
  std::vector<std::string> records;
  Record record;
  std::uint64_t nOffset = 0;
  while (reader.Next(record)) {
    EXPECT_EQ(record.pText[record.nLength], '\0');
    EXPECT_EQ(record.nOffset, nOffset);
    nOffset += record.nLength + 1;
    records.emplace_back(record.pText, record.nLength);
  }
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
      EXPECT_EQ(ReadAll(reader), c.records);
      EXPECT_EQ(reader.Error(), 0);
      Record record;
      EXPECT_FALSE(reader.Next(record)) << "the end of the input stays the end";
    }
  }
}

TEST(GrepRecordReader, ReportsAReadError) {
  const int fd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  CRecordReader reader(fd, '\n');
  Record record;
  EXPECT_FALSE(reader.Next(record));
  EXPECT_EQ(reader.Error(), EISDIR);
  close(fd);
}

// The buffer holds the longest record and a block, however long the input.
TEST(GrepRecordReader, BufferFollowsTheLongestRecord) {
  constexpr std::size_t kReadSize = 4096;
  std::string shortLines;
  for (int i = 0; i < 20000; ++i) shortLines += "0123456789\n";
  {
    CInput input(shortLines);
    CRecordReader reader(input.Fd(), '\n', kReadSize);
    EXPECT_EQ(ReadAll(reader).size(), 20000u);
    EXPECT_LE(reader.BufferSize(), 2 * (kReadSize + 1));
  }
  const std::string longRecord(1 << 20, 'x');
  CInput input(shortLines + longRecord + "\n" + shortLines);
  CRecordReader reader(input.Fd(), '\n', kReadSize);
  const std::vector<std::string> records = ReadAll(reader);
  ASSERT_EQ(records.size(), 40001u);
  EXPECT_TRUE(records[20000] == longRecord);
  EXPECT_GE(reader.BufferSize(), longRecord.size());
  EXPECT_LE(reader.BufferSize(), 2 * (longRecord.size() + kReadSize + 1));
}

}  // namespace
