// A worksheet's XML, made a row at a time into a text: its start, rows of cells (whole numbers,
// and texts inline in the cell, as a streaming writer must), its end. A text cell is the
// UTF-8 of a GBK text, cut after the most characters a cell holds, with what XML cannot carry
// escaped: & < > as entities, control characters as "_xHHHH_" (their code in four hexadecimal
// digits, which spreadsheets read back), tab and line feed kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

// The most characters a cell holds.
inline constexpr std::size_t kCellCharacters = 32767;

// Everything before the first row of a sheet of `columns` columns and `rows` rows (the header
// row's included).
void append_sheet_start(std::string& to, std::size_t columns, std::int64_t rows);
// Everything after the last row.
void append_sheet_end(std::string& to);

// Writes one row's cells after another; the cells of a row in their columns' order.
class SheetRowWriter {
 public:
  // Row `number`, from 1.
  void begin(std::string& to, std::int64_t number);
  void end(std::string& to) const { to.append("</row>"); }
  // Column `column`, from 0.
  void number(std::string& to, std::size_t column, std::uint64_t value) const;
  // Nothing for an empty text, as no reader tells an empty text cell from none.
  void text(std::string& to, std::size_t column, std::string_view gbk_text);

 private:
  void reference(std::string& to, std::size_t column) const;

  char row_digits_[20] = {};
  std::size_t row_size_ = 0;
  std::string escaped_;  // serves cell after cell
};

}  // namespace vantorel
