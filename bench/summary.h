// The tables printed after Google Benchmark's own output: one per workload,
// with each engine's time per operation, its throughput and its time as a
// multiple of PCRE2's interpreter measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

enum class Layout {
  kRows,   // one row per variant and engine: time, throughput, ratio
  kPivot,  // one row per variant, one column per engine: time and ratio
};

struct TableRow {
  std::string variant;  // empty when the workload has only one
  std::string engine;
  std::string benchmark;  // the registered name; empty when not run
  std::string note;       // why the engine does not run this workload
};

struct Table {
  std::string name;
  std::string title;
  std::string detail;  // the patterns in each syntax, printed under the title
  Layout layout = Layout::kRows;
  std::vector<TableRow> rows;
};

// Passes every run on to the console reporter and keeps it for the tables.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // The preamble opens the summary: when, where and with what it ran.
  SummaryReporter(const std::vector<Table>& tables, std::string preamble, OutputOptions options)
      : ConsoleReporter(options), m_Tables(tables), m_Preamble(std::move(preamble)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // Markdown, so that the tables can go straight into the README.
  void PrintTables(std::ostream& out) const;

 private:
  struct Result {
    double dSeconds = 0;  // real time per operation
    double dBytesPerSecond = 0;
    std::string error;
  };

  const Result* Find(const std::string& benchmark) const;
  std::string Ratio(const Table& table, const TableRow& row, const Result& result) const;
  void PrintRows(std::ostream& out, const Table& table) const;
  // One row per variant of each table, one column per engine; the overview
  // takes one row per workload from every table.
  void PrintPivot(std::ostream& out, const std::vector<const Table*>& tables, bool bOverview) const;
  std::vector<std::string> PivotLine(const Table& table, const std::string& label,
                                     const std::string& variant,
                                     const std::vector<std::string>& engines,
                                     std::vector<std::string>& notes) const;
  std::vector<std::string> VariantsRun(const Table& table) const;

  const std::vector<Table>& m_Tables;
  std::string m_Preamble;
  std::map<std::string, Result> m_Results;
};

}  // namespace bench
