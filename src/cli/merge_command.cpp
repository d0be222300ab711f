// merge: tables written by crawls, made one, for crawls of many seeds or on many machines.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/atomic_file.h"
#include "cli/commands.h"
#include "export/core/export_writer.h"
#include "export/core/table_file.h"
#include "export/core/table_merge.h"

namespace vantorel::cli {
namespace {

constexpr const char* kMergeUsage =
    "usage: vantorel-cli merge TABLE... --out FILE [--format F]\n"
    "       vantorel-cli merge --help\n"
    "\n"
    "Merges tables written by vantorel-cli crawl (or the export dialog) into one: every keyword\n"
    "once (compared with ASCII and full-width capitals lowered), in the order it first appears\n"
    "across the tables in the order given, with the largest result count any table has for it\n"
    "(0 being unknown), rows numbered from 1, and the source, parent keyword and depth of its\n"
    "first appearance where the tables have them. Each TABLE may be in any form the export\n"
    "writes; the form is told from the file (a workbook, a byte-order mark, the header line;\n"
    "the design's header line is read as CSV unless the name ends in .txt).\n"
    "\n"
    "  --out FILE    write the merged table to FILE; checked before any table is read, a\n"
    "                symbolic link followed, a folder, device or pipe refused. FILE may be one\n"
    "                of the tables: all are read before it is replaced\n"
    "  --format F    csv (default), txt, txt-header, full-csv, csv-utf8 or xlsx (the six\n"
    "                columns of full-csv)\n"
    "  --help        show this help\n"
    "\n"
    "exit status: 0 merged, 1 bad usage or an output that cannot be written, 2 a table that\n"
    "cannot be read or is in no form the export writes\n";

struct Options {
  std::vector<std::string> tables;
  std::string out;
  const ExportForm* format = &export_form(ExportFormat::csv);
};

std::optional<std::string> parse(const std::vector<std::string>& args, Options& o) {
  std::set<std::string> given;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_end || !a.starts_with("-") || a == "-") {
      if (a.empty()) return std::string("a table's name is empty");
      o.tables.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (!given.insert(a).second) return a + " is given twice";
    if (a == "--out") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        return std::string("--out needs a file name");
      o.out = args[++i];
    } else if (a == "--format") {
      if (i + 1 >= args.size()) return std::string("--format needs a value");
      o.format = export_form_named(args[++i]);
      if (!o.format) return "--format must be " + export_form_names();
    } else {
      return "unknown option " + a;
    }
  }
  if (o.tables.empty()) return std::string("no table to merge");
  if (o.out.empty()) return std::string("--out is needed");
  return std::nullopt;
}

}  // namespace

int merge(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(kMergeUsage, stdout);
      return 0;
    }
  }
  Options options;
  if (const std::optional<std::string> error = parse(args, options)) {
    std::fprintf(stderr, "vantorel-cli merge: %s\n(see vantorel-cli merge --help)\n",
                 error->c_str());
    return 1;
  }
  try {
    check_export_file(options.out);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli merge: %s\n", e.what());
    return 1;
  }
  std::vector<TableFile> tables;
  for (const std::string& path : options.tables) {
    try {
      tables.push_back(read_table_file(path));
    } catch (const FileError& e) {
      std::fprintf(stderr, "vantorel-cli merge: %s\n", e.what());
      return 2;
    } catch (const TableReadError& e) {
      std::fprintf(stderr, "vantorel-cli merge: %s\n", e.what());
      return 2;
    }
  }
  const MergedTable merged = merge_tables(tables);
  tables.clear();
  try {
    write_export_file(options.out, merged.rows(kOriginColumns), *options.format);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli merge: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace vantorel::cli
