/*
 * Collects benchmark results as they are reported and, at the end, prints them as Markdown tables.
 * ReportRuns passes each batch to the console reporter and files one result per benchmark name in
 * m_Results; Finalize then has PrintTables join those results to the rows of m_Tables by that
 * name. A table with at least one result goes through PrintRows or PrintPivot, and a closing
 * overview goes through PrintPivot once more. Both build plain string cells and leave the padding
 * to PrintMarkdown. m_Tables is a reference, so the list of tables must outlive the reporter.
 */
#include "bench/summary.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "bench/engines.h"

namespace bench {

namespace {

// The format must consume exactly one double. Text beyond 63 characters is cut off, as snprintf
// keeps the last byte for the terminator.
std::string Format(const char* szFormat, double d) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, szFormat, d);
  return buffer;
}

// Three significant digits are all a benchmark run can promise.
std::string Significant(double d) {
  // Decimals go as the whole part grows: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
  // "1.23".
  return Format(d >= 100 ? "%.0f" : d >= 10 ? "%.1f" : "%.2f", d);
}

// Picks the largest unit that leaves a value of at least 1: 0.00025 s is below the millisecond
// limit and becomes "250 us". Nanoseconds take whatever is left, even fractions of one.
std::string FormatTime(double dSeconds) {
  if (dSeconds >= 1) return Significant(dSeconds) + " s";
  if (dSeconds >= 1e-3) return Significant(dSeconds * 1e3) + " ms";
  if (dSeconds >= 1e-6) return Significant(dSeconds * 1e6) + " us";
  return Significant(dSeconds * 1e9) + " ns";
}

std::string FormatRate(double dBytesPerSecond) {
  // ReportRuns stores 0 for a benchmark without a byte counter, and that shows as a dash.
  if (dBytesPerSecond <= 0) return "-";
  if (dBytesPerSecond >= 1e9) return Significant(dBytesPerSecond / 1e9) + " GB/s";
  if (dBytesPerSecond >= 1e6) return Significant(dBytesPerSecond / 1e6) + " MB/s";
  return Significant(dBytesPerSecond / 1e3) + " kB/s";
}

// No row may have more cells than the header, since widths and rightAligned are indexed by column
// without a check.
void PrintMarkdown(std::ostream& out, const std::vector<std::string>& header,
                   const std::vector<bool>& rightAligned,
                   const std::vector<std::vector<std::string>>& cells) {
  // The minimum of 3 leaves room for two dashes and a colon in the separator line.
  std::vector<std::size_t> widths(header.size(), 3);
  for (std::size_t c = 0; c < header.size(); ++c) widths[c] = std::max(widths[c], header[c].size());
  for (const auto& row : cells) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  auto line = [&](const std::vector<std::string>& row) {
    out << '|';
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string pad(widths[c] - row[c].size(), ' ');
      out << ' ' << (rightAligned[c] ? pad + row[c] : row[c] + pad) << " |";
    }
    out << '\n';
  };
  line(header);
  out << '|';
  for (std::size_t c = 0; c < header.size(); ++c) {
    // The colon that marks right alignment takes the place of one dash, so a column of width 5
    // gets "----:" or "-----" and stays in line with its cells.
    out << ' ' << std::string(widths[c] - (rightAligned[c] ? 1 : 0), '-')
        << (rightAligned[c] ? ": |" : " |");
  }
  out << '\n';
  for (const auto& row : cells) line(row);
}

}  // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // With repetitions, the median stands for the run.
    const bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !bMedian) continue;
    const std::string& name = run.run_name.function_name;
    // The first successful run of a name is kept and later repetitions are skipped, until a median
    // overwrites it. A stored error doesn't block a later run. The count test comes first so that
    // the lookup can't insert an empty result.
    if (!bMedian && m_Results.count(name) != 0 && m_Results[name].error.empty()) continue;
    Result& result = m_Results[name];
    if (run.error_occurred) {
      result.error = run.error_message;
      continue;
    }
    result.error.clear();
    // The adjusted time is per iteration but in the run's own unit; dividing by the units per
    // second gives seconds, so 250 us / 1e6 is 0.00025.
    result.dSeconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const auto bytes = run.counters.find("bytes_per_second");
    result.dBytesPerSecond = bytes != run.counters.end() ? bytes->second.value : 0;
  }
}

void SummaryReporter::Finalize() {
  PrintTables(GetOutputStream());
  ConsoleReporter::Finalize();
}

// Null means that the benchmark has no result, either because the row names none or because it
// didn't run. A non-null result may still hold an error, so callers check that before they use its
// times.
const SummaryReporter::Result* SummaryReporter::Find(const std::string& benchmark) const {
  if (benchmark.empty()) return nullptr;
  const auto it = m_Results.find(benchmark);
  return it != m_Results.end() ? &it->second : nullptr;
}

// Divides by the time of the reference engine's row with the same variant: 3 us against 12 us
// gives "0.25x", and the reference's own row gives "1.00x". The dash stands for a reference that
// is absent, failed or has no positive time.
std::string SummaryReporter::Ratio(const Table& table, const TableRow& row,
                                   const Result& result) const {
  for (const TableRow& other : table.rows) {
    if (other.variant != row.variant || other.engine != kReferenceEngine) continue;
    const Result* pReference = Find(other.benchmark);
    if (pReference == nullptr || !pReference->error.empty() || pReference->dSeconds <= 0) break;
    const double dRatio = result.dSeconds / pReference->dSeconds;
    if (dRatio < 0.001) return "<0.001x";
    return Format(dRatio >= 100 ? "%.0fx" : dRatio >= 0.1 ? "%.2fx" : "%.3fx", dRatio);
  }
  return "-";
}

void SummaryReporter::PrintTables(std::ostream& out) const {
  out << "\n"
      << m_Preamble << "\n\nTime per operation; 'vs " << kReferenceEngine
      << "' is that time over the time of " << kReferenceEngine
      << " (PCRE2's interpreter) in this run: below 1x is faster.\n";
  std::vector<const Table*> ran;
  for (const Table& table : m_Tables) {
    // A failed result counts as a run here, so its table still appears and shows the error.
    const bool bAnyRun = std::any_of(table.rows.begin(), table.rows.end(),
                                     [&](const TableRow& row) { return Find(row.benchmark); });
    if (!bAnyRun) continue;
    out << "\n### " << table.name << ": " << table.title << "\n\n";
    if (!table.detail.empty()) out << table.detail << "\n\n";
    if (table.layout == Layout::kPivot) {
      PrintPivot(out, {&table}, false);
    } else {
      PrintRows(out, table);
    }
    ran.push_back(&table);
  }
  if (!ran.empty()) {
    out << "\n### Overview\n\nTime per operation and, in parentheses, its ratio to "
        << kReferenceEngine
        << "; the nesting row is its deepest case. n/a: the engine lacks a feature the "
           "workload needs; gave up: it hit its own limit; wrong: its answer differs.\n\n";
    PrintPivot(out, ran, true);
  }
  out.flush();
}

void SummaryReporter::PrintRows(std::ostream& out, const Table& table) const {
  const bool bVariants = std::any_of(table.rows.begin(), table.rows.end(),
                                     [](const TableRow& row) { return !row.variant.empty(); });
  std::vector<std::string> header = {"engine", "time/op", "throughput",
                                     std::string("vs ") + kReferenceEngine, "note"};
  std::vector<bool> rightAligned = {false, true, true, true, false};
  if (bVariants) {
    header.insert(header.begin(), "case");
    rightAligned.insert(rightAligned.begin(), false);
  }
  std::vector<std::vector<std::string>> cells;
  for (const TableRow& row : table.rows) {
    const Result* pResult = Find(row.benchmark);
    // A row with neither a result nor a note was left out of this run. One with a note stays, with
    // dashes for its figures.
    if (pResult == nullptr && row.note.empty()) continue;
    std::vector<std::string> line = {row.engine, "-", "-", "-", row.note};
    if (pResult != nullptr && pResult->error.empty()) {
      line[1] = FormatTime(pResult->dSeconds);
      line[2] = FormatRate(pResult->dBytesPerSecond);
      line[3] = Ratio(table, row, *pResult);
    } else if (pResult != nullptr) {
      line[4] = pResult->error;
    }
    // The variant goes in front only now, because the indexes 1 to 4 above count from the engine
    // column.
    if (bVariants) line.insert(line.begin(), row.variant);
    cells.push_back(line);
  }
  const bool bNotes =
      std::any_of(cells.begin(), cells.end(),
                  [](const std::vector<std::string>& line) { return !line.back().empty(); });
  // The note is the last column of the header and of each line, so dropping the last element of
  // all of them keeps the columns matched.
  if (!bNotes) {
    header.pop_back();
    rightAligned.pop_back();
    for (auto& line : cells) line.pop_back();
  }
  PrintMarkdown(out, header, rightAligned, cells);
}

// Builds one line with a cell per entry of engines, in that order, and appends the reasons for
// failed or unsupported cells to notes. Each engine of the table must be in engines, or the cell
// index would run past the line; PrintPivot ensures this by collecting the engines from the same
// tables.
std::vector<std::string> SummaryReporter::PivotLine(const Table& table, const std::string& label,
                                                    const std::string& variant,
                                                    const std::vector<std::string>& engines,
                                                    std::vector<std::string>& notes) const {
  std::vector<std::string> line(engines.size() + 1, "-");
  line[0] = label;
  for (const TableRow& row : table.rows) {
    if (row.variant != variant) continue;
    const auto it = std::find(engines.begin(), engines.end(), row.engine);
    std::string& cell = line[1 + static_cast<std::size_t>(it - engines.begin())];
    const Result* pResult = Find(row.benchmark);
    if (pResult != nullptr && pResult->error.empty()) {
      cell = FormatTime(pResult->dSeconds) + " (" + Ratio(table, row, *pResult) + ")";
      continue;
    }
    if (pResult == nullptr && !row.benchmark.empty()) continue;  // filtered out
    const std::string& why = pResult != nullptr ? pResult->error : row.note;
    // No result at this point means that the row names no benchmark, so its note gives the reason.
    // Otherwise the start of the error text decides the cell: "gave up" is also how Run in
    // bench/workloads.cpp begins an engine's error.
    if (pResult == nullptr) {
      cell = "n/a";
    } else {
      cell = why.rfind("gave up", 0) == 0 ? "gave up" : "wrong";
    }
    if (!why.empty()) notes.push_back(row.engine + ", " + label + ": " + why);
  }
  return line;
}

// Lists variants in the order of their first row with a result. A variant whose rows all lack one
// gets no line, even if they carry notes.
std::vector<std::string> SummaryReporter::VariantsRun(const Table& table) const {
  std::vector<std::string> variants;
  for (const TableRow& row : table.rows) {
    if (Find(row.benchmark) != nullptr &&
        std::find(variants.begin(), variants.end(), row.variant) == variants.end()) {
      variants.push_back(row.variant);
    }
  }
  return variants;
}

void SummaryReporter::PrintPivot(std::ostream& out, const std::vector<const Table*>& tables,
                                 bool bOverview) const {
  // Columns follow the order in which engines first appear across the tables. An engine that a
  // table lacks keeps its dash there.
  std::vector<std::string> engines;
  for (const Table* pTable : tables) {
    for (const TableRow& row : pTable->rows) {
      if (std::find(engines.begin(), engines.end(), row.engine) == engines.end()) {
        engines.push_back(row.engine);
      }
    }
  }
  std::vector<std::string> header = {bOverview ? "workload" : "case"};
  header.insert(header.end(), engines.begin(), engines.end());
  std::vector<bool> rightAligned(header.size(), true);
  rightAligned[0] = false;

  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> notes;
  for (const Table* pTable : tables) {
    std::vector<std::string> variants = VariantsRun(*pTable);
    // A pivot table's rows grow one quantity; its last row stands for it.
    if (bOverview && pTable->layout == Layout::kPivot && !variants.empty()) {
      // Of the variants 10, 100 and 1000 only 1000 is left. The check for an empty list matters,
      // as end() - 1 needs an element.
      variants.erase(variants.begin(), variants.end() - 1);
    }
    for (const std::string& variant : variants) {
      std::string label = variant;
      if (bOverview) label = pTable->name + (variant.empty() ? "" : " " + variant);
      cells.push_back(PivotLine(*pTable, label, variant, engines, notes));
    }
  }
  PrintMarkdown(out, header, rightAligned, cells);
  // The overview drops its notes because the separate tables have already shown them, in a note
  // column or in the list below.
  if (bOverview) return;
  if (!notes.empty()) out << '\n';
  for (const std::string& note : notes) out << "- " << note << '\n';
}

}  // namespace bench
