// Columns of text for people: printed whole, each column as wide as its
// widest cell, or row by row as the rows come.
#ifndef OGGHOST_RENDER_TABLE_H
#define OGGHOST_RENDER_TABLE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace ogghost {

// Columns of text, each as wide as its widest cell; numbers right-aligned.
class Table {
 public:
  struct Column {
    std::string title;
    bool right = false;
    size_t width = 0;  // the least width, for rows printed as they come
  };
  explicit Table(std::vector<Column> columns, std::string indent = "");
  void Add(std::vector<std::string> row);
  void Print(std::FILE* out = stdout) const;

  // Rows printed as they come, in the columns' least widths (wider where a
  // cell does not fit): the titles, then one row at a time.
  void PrintTitles(std::FILE* out = stdout) const;
  void PrintRow(std::vector<std::string> row, std::FILE* out = stdout) const;

 private:
  void PrintLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths,
                 std::FILE* out) const;
  std::vector<size_t> LeastWidths() const;
  std::vector<Column> columns_;
  std::string indent_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace ogghost

#endif  // OGGHOST_RENDER_TABLE_H
