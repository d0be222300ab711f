/*
 * Turns the sheet of a zipped workbook into rows of cell texts, handed one at a time to a
 * callback. read_first_sheet loads the shared texts first, because cells refer to them by index,
 * then goes through the sheet's XML as it is inflated, holding one row at a time. Both passes use
 * walk, which drives libxml2's pull reader, and keep their place in flags and buffers captured by
 * their lambdas. Bad input ends in a TableReadError, which may come after earlier rows have
 * already reached the callback.
 */
#include "export/core/xlsx_reader.h"

#include <libxml/xmlreader.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "export/core/table_read_error.h"

namespace vantorel {
namespace {

// The sheet is looked up by this fixed path; the workbook's relationships are not consulted.
constexpr std::string_view kSheet = "xl/worksheets/sheet1.xml";
constexpr std::string_view kSharedStrings = "xl/sharedStrings.xml";

[[noreturn]] void fail(const std::string& what) { throw TableReadError("the workbook " + what); }

// The XML reader pulls its input from the inflating stream; a failure there is kept and thrown
// once the reader has stopped.
struct Input {
  ZipArchive::Stream stream;
  std::optional<TableReadError> failure;
};

// libxml2 is C code that an exception must not unwind through, so a TableReadError is stored in
// the Input and -1 tells the reader to stop; walk then throws it.
int pull(void* context, char* to, int room) {
  auto* input = static_cast<Input*>(context);
  try {
    return static_cast<int>(input->stream.read(to, static_cast<std::size_t>(room)));
  } catch (const TableReadError& e) {
    input->failure = e;
    return -1;
  }
}

// The stream belongs to the Input, so there is nothing for the reader to close.
int keep_open(void*) { return 0; }

void no_report(void*, xmlErrorPtr) {}

struct ReaderFree {
  void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};

// Walks an entry's XML, calling `node` for each node; throws when it is no well-formed XML or
// declares a document type.
template <typename Node>
void walk(const ZipArchive& archive, std::string_view entry, Node&& node) {
  // Declared before the reader so that it is destroyed after it: the reader holds a pointer to it
  // as the context of its callbacks.
  Input input{archive.open(entry), std::nullopt};
  const std::unique_ptr<xmlTextReader, ReaderFree> reader(
      xmlReaderForIO(pull, keep_open, &input, nullptr, nullptr,
                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!reader) fail("cannot be read");
  xmlTextReaderSetStructuredErrorHandler(reader.get(), no_report, nullptr);
  int result;
  // The read gives 1 for a node, 0 at the proper end and a negative value on an error.
  while ((result = xmlTextReaderRead(reader.get())) == 1) {
    // Refused as soon as it is met, before any element could use entities the document type
    // defines.
    if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_DOCUMENT_TYPE) {
      fail("declares a document type");
    }
    node(reader.get());
  }
  // The stored failure goes first, since it is the cause and the XML error only its consequence.
  if (input.failure) throw *input.failure;
  if (result != 0) fail("holds no well-formed XML in " + std::string(entry));
}

// The local name leaves out a namespace prefix, so "x:row" and "row" are treated alike. The view
// points into memory the reader owns.
std::string_view name_of(xmlTextReaderPtr reader) {
  const xmlChar* name = xmlTextReaderConstLocalName(reader);
  return name ? reinterpret_cast<const char*>(name) : "";
}

// libxml2 returns a copy the caller must free. A missing attribute and an empty one both come back
// as an empty text.
std::string attribute(xmlTextReaderPtr reader, const char* name) {
  xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Whitespace nodes count as text, or a cell holding only spaces would come out empty.
bool is_text(int type) {
  return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
         type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE;
}

void append_text(std::string& to, xmlTextReaderPtr reader, std::size_t limit) {
  const xmlChar* value = xmlTextReaderConstValue(reader);
  if (!value) return;
  const std::size_t size = std::strlen(reinterpret_cast<const char*>(value));
  // One text may arrive in several nodes, so the limit is held against the sum and tested before
  // the buffer grows.
  if (to.size() + size > limit) fail("holds a cell longer than the limit");
  to.append(reinterpret_cast<const char*>(value), size);
}

// "B12": column 1 (from 0) and row 12; nullopt when it is no cell reference.
struct CellPlace {
  std::size_t column;
  std::int64_t row;
};
std::optional<CellPlace> cell_place(std::string_view ref) {
  std::size_t at = 0;
  std::size_t column = 0;
  while (at < ref.size() && ref[at] >= 'A' && ref[at] <= 'Z' && at < 3) {
    // Letters are digits in base 26 with A as 1: "AB" gives 1 * 26 + 2 = 28, which is column 27
    // from 0. A fourth letter is left for the number parser, which rejects it.
    column = column * 26 + static_cast<std::size_t>(ref[at] - 'A' + 1);
    ++at;
  }
  std::int64_t row = 0;
  const auto [end, ec] = std::from_chars(ref.data() + at, ref.data() + ref.size(), row);
  if (at == 0 || ec != std::errc() || end != ref.data() + ref.size() || row < 1) {
    return std::nullopt;
  }
  return CellPlace{column - 1, row};
}

// A number cell's text: a whole number in plain digits, others as the sheet writes them.
std::string number_text(const std::string& v) {
  double value = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) {
    fail("holds a number cell that is no number");
  }
  // Below 2^53 a double holds every whole number exactly, so "1.2E3" becomes "1200" and "12.0"
  // becomes "12". Larger values and fractions such as "0.5" keep their text.
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  return v;
}

// A control character, which XML cannot hold, is written in a cell's text as "_xHHHH_" (its
// code in four hexadecimal digits); those are brought back.
std::string unescape_controls(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    unsigned code = 0;
    // The length test must precede the look at the closing underscore. "_x000A_" becomes a line
    // feed, but "_x0041_" stays as it is, because its code is not below 0x20.
    if (text.compare(at, 2, "_x") == 0 && at + 7 <= text.size() && text[at + 6] == '_' &&
        std::from_chars(text.data() + at + 2, text.data() + at + 6, code, 16).ptr ==
            text.data() + at + 6 &&
        code < 0x20) {
      out.push_back(static_cast<char>(code));
      at += 7;
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

// Gives the shared texts in file order, the order cells index them by. Without the entry the list
// is empty, and a cell that refers to a shared text is then refused by the index check in
// end_cell.
std::vector<std::string> shared_strings(const ZipArchive& archive, const SheetLimits& limits) {
  std::vector<std::string> strings;
  if (!archive.has(kSharedStrings)) return strings;
  bool in_item = false;
  bool in_text = false;
  bool in_phonetic = false;  // a reading guide's runs, no part of the text
  walk(archive, kSharedStrings, [&](xmlTextReaderPtr reader) {
    const int type = xmlTextReaderNodeType(reader);
    const std::string_view name = name_of(reader);
    const bool empty = xmlTextReaderIsEmptyElement(reader) != 0;
    if (type == XML_READER_TYPE_ELEMENT) {
      if (name == "si") {
        if (strings.size() >= limits.max_shared_strings) fail("holds too many shared texts");
        // Added even for an empty element, since skipping one would shift the index of every later
        // text. The runs of a formatted text are all appended to this one string.
        strings.emplace_back();
        in_item = !empty;
      } else if (name == "rPh") {
        in_phonetic = !empty;
      } else if (name == "t") {
        in_text = in_item && !in_phonetic && !empty;
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      if (name == "si") in_item = false;
      if (name == "rPh") in_phonetic = false;
      if (name == "t") in_text = false;
    } else if (in_text && is_text(type)) {
      append_text(strings.back(), reader, limits.max_cell_bytes);
    }
  });
  // Done once the texts are whole, because an escape could be split between two nodes.
  for (std::string& text : strings) text = unescape_controls(text);
  return strings;
}

}  // namespace

void read_first_sheet(
    std::string_view workbook,
    const std::function<void(std::int64_t number, const std::vector<std::string>& cells)>& row,
    const SheetLimits& limits) {
  xmlInitParser();
  const ZipArchive archive(workbook, limits.zip);
  if (!archive.has(kSheet)) fail("has no sheet");
  const std::vector<std::string> strings = shared_strings(archive, limits);

  std::vector<std::string> cells;
  std::int64_t row_number = 0;  // of the row being read, 0 before the first
  bool in_row = false;
  std::optional<std::size_t> column;  // of the cell being read
  std::size_t next_column = 0;
  std::string type;       // the cell's t attribute
  std::string value;      // its <v> or inline text
  bool in_value = false;  // inside <v>, or <t> of an inline text
  bool in_inline = false;
  bool in_phonetic = false;

  // Turns the collected value into the cell's text and closes the cell. With no cell open it does
  // nothing, so end_row can call it after the cell's own end tag has.
  auto end_cell = [&] {
    if (!column) return;
    std::string text;
    if (type == "s") {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
      if (ec != std::errc() || end != value.data() + value.size() || index >= strings.size()) {
        fail("refers to a shared text it does not hold");
      }
      text = strings[index];
    } else if (type.empty() || type == "n") {
      // A cell without a value, such as one that is only styled, stays an empty text and is not
      // refused as a bad number.
      if (!value.empty()) text = number_text(value);
    } else {
      text = unescape_controls(value);  // inline, formula and error texts, true/false as 1/0
    }
    // Skipped columns are filled with empty texts: cells in A and C alone give three entries. A
    // row ends at its last cell present, so rows can differ in length.
    if (cells.size() <= *column) cells.resize(*column + 1);
    cells[*column] = std::move(text);
    column.reset();
    value.clear();
  };
  auto end_row = [&] {
    end_cell();
    // A row without cells is not reported, though its number counts. The vector is cleared right
    // afterwards, so the callback must copy what it wants to keep.
    if (!cells.empty()) row(row_number, cells);
    cells.clear();
    in_row = false;
  };

  walk(archive, kSheet, [&](xmlTextReaderPtr reader) {
    const int type_of_node = xmlTextReaderNodeType(reader);
    const std::string_view name = name_of(reader);
    const bool empty = xmlTextReaderIsEmptyElement(reader) != 0;
    if (type_of_node == XML_READER_TYPE_ELEMENT) {
      if (name == "row") {
        if (in_row) fail("holds a row inside a row");
        const std::string r = attribute(reader, "r");
        // A row without a number follows the one before it. Gaps are allowed, so 1, 2, 5 passes,
        // but a repeated or smaller number is refused, and so is 0.
        std::int64_t number = row_number + 1;
        if (!r.empty()) {
          const auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), number);
          if (ec != std::errc() || end != r.data() + r.size()) fail("holds a row without a number");
        }
        if (number <= row_number) fail("holds its rows out of order");
        row_number = number;
        next_column = 0;
        in_row = true;
        // The reader reports no end node for a self-closed element, so the row must be ended here;
        // the same holds for an empty cell below.
        if (empty) end_row();
      } else if (name == "c") {
        if (!in_row || column) fail("holds a cell outside a row");
        const std::string r = attribute(reader, "r");
        // A cell without a reference takes the column after the previous one. After B3 the next
        // free column is 2, so a second B3, column 1, is refused.
        std::size_t at = next_column;
        if (!r.empty()) {
          const std::optional<CellPlace> place = cell_place(r);
          if (!place || place->row != row_number) fail("holds a cell out of its row");
          at = place->column;
        }
        if (at < next_column) fail("holds its cells out of order");
        // Also bounds how far end_cell may stretch the row: "ZZZ1" alone would ask for 18278
        // entries.
        if (at >= limits.max_columns) fail("holds more columns than the limit");
        next_column = at + 1;
        column = at;
        type = attribute(reader, "t");
        value.clear();
        if (empty) end_cell();
      } else if (column && (name == "v" || (name == "t" && in_inline && !in_phonetic))) {
        in_value = !empty;
      } else if (column && name == "is") {
        in_inline = !empty;
      } else if (column && name == "rPh") {
        in_phonetic = !empty;
      }
    } else if (type_of_node == XML_READER_TYPE_END_ELEMENT) {
      if (name == "row") {
        end_row();
      } else if (name == "c") {
        end_cell();
      } else if (name == "v" || name == "t") {
        in_value = false;
      } else if (name == "is") {
        in_inline = false;
      } else if (name == "rPh") {
        in_phonetic = false;
      }
    } else if (in_value && is_text(type_of_node)) {
      append_text(value, reader, limits.max_cell_bytes);
    }
  });
  if (in_row) fail("ends inside a row");
}

}  // namespace vantorel
