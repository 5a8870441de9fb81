/*
 * Lays out rows of text in aligned columns, in one of two ways. Add stores rows and Print measures
 * them all before writing any; PrintTitles and PrintRow write at once, storing nothing, and line
 * up because both use LeastWidths. Both paths end in PrintLine, which pads by terminal columns,
 * not bytes.
 */
#include "tools/ogghost/render/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "tools/ogghost/text/text.h"

namespace ogghost {

Table::Table(std::vector<Column> columns, std::string indent)
    : columns_(std::move(columns)), indent_(std::move(indent)) {}

void Table::Add(std::vector<std::string> row) {
  // Missing cells become empty and extra ones are dropped, so each row can be indexed by column.
  row.resize(columns_.size());
  // Escaped before measuring, since escapes change the width: a newline becomes the two columns of
  // \n.
  for (std::string& cell : row) cell = TerminalText(cell);
  rows_.push_back(std::move(row));
}

void Table::PrintLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths,
                      std::FILE* out) const {
  std::string text = indent_;
  for (size_t c = 0; c < cells.size(); ++c) {
    const size_t columns = TextColumns(cells[c]);
    // A cell wider than its column gets no padding and is not cut; it pushes the rest of its line
    // right. "48000" in a column of 6 gets one space.
    const std::string pad(widths[c] > columns ? widths[c] - columns : 0, ' ');
    const bool last = c + 1 == cells.size();
    if (columns_[c].right) {
      text += pad + cells[c];
    } else {
      text += cells[c];
      if (!last) text += pad;
    }
    if (!last) text += "  ";
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  fmt::print(out, "{}\n", text);
}

std::vector<size_t> Table::LeastWidths() const {
  std::vector<size_t> widths;
  for (const Column& column : columns_) {
    widths.push_back(std::max(column.width, TextColumns(column.title)));
  }
  return widths;
}

void Table::Print(std::FILE* out) const {
  std::vector<size_t> widths = LeastWidths();
  for (size_t c = 0; c < columns_.size(); ++c) {
    for (const auto& row : rows_) widths[c] = std::max(widths[c], TextColumns(row[c]));
  }
  std::vector<std::string> titles;
  bool anyTitle = false;
  for (const auto& column : columns_) {
    titles.push_back(column.title);
    anyTitle = anyTitle || !column.title.empty();
  }
  // A table whose titles are all empty starts directly with its rows.
  if (anyTitle) PrintLine(titles, widths, out);
  for (const auto& row : rows_) PrintLine(row, widths, out);
}

void Table::PrintTitles(std::FILE* out) const {
  std::vector<std::string> titles;
  for (const auto& column : columns_) titles.push_back(column.title);
  PrintLine(titles, LeastWidths(), out);
}

void Table::PrintRow(std::vector<std::string> row, std::FILE* out) const {
  row.resize(columns_.size());
  for (std::string& cell : row) cell = TerminalText(cell);
  PrintLine(row, LeastWidths(), out);
}

}  // namespace ogghost
