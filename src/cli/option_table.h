// A subcommand's options as one table: each row names an option, its argument, what it means,
// the values it takes and its default, and sets the subcommand's options from its value. The
// same rows parse the command line and write the help, so the two cannot drift apart. A
// subcommand may take another's rows and add its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::cli {

struct OptionRow {
  std::string name;      // "--delay"
  std::string argument;  // "MS"; empty for an option that takes no value
  std::string meaning;   // what it does, in a sentence or two
  std::string range;     // the values it takes ("100 to 10000"); empty when any is taken
  std::string fallback;  // the default when it is not given; empty when there is none
  // Sets the option from its value (empty for an option without argument); returns what is
  // wrong with the value, if anything, as the rest of "--name ...".
  std::function<std::optional<std::string>(const std::string& value)> set;
};

using OptionTable = std::vector<OptionRow>;

// What the command line holds beside its options.
struct ParsedLine {
  bool help = false;                  // --help was given, anywhere on the line
  std::vector<std::string> operands;  // arguments that are no option, in order
};

// Parses args by the table: each option at most once, an option's value the next argument,
// an unknown option an error. "--help" anywhere asks for the help and nothing else is read.
// Arguments not starting with "--" (and "-" alone) are operands when max_operands allows them.
// Returns what is wrong with the line, if anything.
std::optional<std::string> parse_options(const OptionTable& table,
                                         const std::vector<std::string>& args, ParsedLine& line,
                                         std::size_t max_operands = 0);

// The table's rows as help text: each option and its argument, then its meaning, range and
// default, wrapped to 80 columns.
std::string option_help(const OptionTable& table);

// Wraps text to 80 columns, each line after the first indented by indent blanks, the first
// line starting at column start.
std::string wrap_text(const std::string& text, std::size_t start, std::size_t indent);

// A whole number in decimal digits only (no blank, sign or prefix) within [low, high].
std::optional<long> whole_number(const std::string& value, long low, long high);

// A positive decimal number of seconds (digits and a point; no blank, sign, exponent or
// hexadecimal form).
std::optional<double> positive_seconds(const std::string& value);

// Rows for the common kinds of option; an option without argument is off by default.
OptionRow flag_row(std::string name, std::string meaning, bool& target, bool value = true);
OptionRow file_row(std::string name, std::string argument, std::string meaning,
                   std::string fallback, std::string& target);
OptionRow whole_number_row(std::string name, std::string argument, std::string unit,
                           std::string meaning, long low, long high, std::string fallback,
                           std::function<void(long)> set);

}  // namespace vantorel::cli
