// Parsing by an option table and the help written from it.
#include "cli/option_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace vantorel::cli {
namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kMeaningColumn = 24;  // where each option's meaning starts

const OptionRow* row_named(const OptionTable& table, const std::string& name) {
  const auto it =
      std::find_if(table.begin(), table.end(), [&](const OptionRow& r) { return r.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> parse_options(const OptionTable& table,
                                         const std::vector<std::string>& args, ParsedLine& line,
                                         std::size_t max_operands) {
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    line.help = true;
    return std::nullopt;
  }
  std::set<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      if (a != "-" && a.starts_with("-")) return "unknown option '" + a + "'";
      if (line.operands.size() >= max_operands) return "unexpected argument '" + a + "'";
      line.operands.push_back(a);
      continue;
    }
    const OptionRow* row = row_named(table, a);
    if (!row) return "unknown option '" + a + "'";
    // An option given twice would silently take the last value.
    if (!given.insert(a).second) return a + " is given twice";
    std::string value;
    if (!row->argument.empty()) {
      if (i + 1 >= args.size()) return a + " needs a value";
      value = args[++i];
    }
    if (std::optional<std::string> wrong = row->set(value)) return a + " " + *wrong;
  }
  return std::nullopt;
}

std::string wrap_text(const std::string& text, std::size_t start, std::size_t indent) {
  std::string out;
  std::size_t column = start;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, end - i);
    const bool first = column == start && (out.empty() || out.back() == '\n');
    if (!first && column + 1 + word.size() > kColumns) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    i = end + 1;
  }
  return out;
}

std::string option_help(const OptionTable& table) {
  std::string out;
  for (const OptionRow& row : table) {
    std::string head = "  " + row.name + (row.argument.empty() ? "" : " " + row.argument);
    std::string text = row.meaning;
    if (!row.range.empty()) text += " Range: " + row.range + ".";
    if (!row.fallback.empty()) text += " Default: " + row.fallback + ".";
    if (head.size() + 2 > kMeaningColumn) {
      head += "\n" + std::string(kMeaningColumn, ' ');
    } else {
      head.resize(kMeaningColumn, ' ');
    }
    out += head + wrap_text(text, kMeaningColumn, kMeaningColumn) + "\n";
  }
  return out;
}

std::optional<long> whole_number(const std::string& v, long low, long high) {
  long n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || !std::isdigit(static_cast<unsigned char>(v.front())) || ec != std::errc() ||
      end != v.data() + v.size() || n < low || n > high) {
    return std::nullopt;
  }
  return n;
}

std::optional<double> positive_seconds(const std::string& v) {
  if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  double s = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
  if (ec != std::errc() || end != v.data() + v.size() || !(s > 0)) return std::nullopt;
  return s;
}

OptionRow flag_row(std::string name, std::string meaning, bool& target, bool value) {
  return {std::move(name),
          "",
          std::move(meaning),
          "",
          "off",
          [&target, value](const std::string&) -> std::optional<std::string> {
            target = value;
            return std::nullopt;
          }};
}

OptionRow file_row(std::string name, std::string argument, std::string meaning,
                   std::string fallback, std::string& target) {
  return {std::move(name),
          std::move(argument),
          std::move(meaning),
          "",
          std::move(fallback),
          [&target](const std::string& v) -> std::optional<std::string> {
            if (v.empty()) return "needs a file name";
            target = v;
            return std::nullopt;
          }};
}

OptionRow whole_number_row(std::string name, std::string argument, std::string unit,
                           std::string meaning, long low, long high, std::string fallback,
                           std::function<void(long)> set) {
  std::string range = std::to_string(low) + " to " + std::to_string(high);
  std::string wrong = "must be a whole number of " + unit + " from " + range;
  return {
      std::move(name),
      std::move(argument),
      std::move(meaning),
      std::move(range),
      std::move(fallback),
      [low, high, wrong, set = std::move(set)](const std::string& v) -> std::optional<std::string> {
        const std::optional<long> n = whole_number(v, low, high);
        if (!n) return wrong;
        set(*n);
        return std::nullopt;
      }};
}

}  // namespace vantorel::cli
