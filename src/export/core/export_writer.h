// The export files: the keyword table in one of the export forms (export_formats.h).
#pragma once

#include <string>
#include <string_view>

#include "app/core/atomic_file.h"
#include "export/core/export_formats.h"
#include "export/core/export_rows.h"
#include "mining/core/keyword_table.h"

namespace vantorel {

// The whole file's bytes, handed to `out` as they are made. A form's lines are formatted and
// handed over by a few threads: `out` is called from them, one call at a time, in order.
void write_rows(const ExportRows& rows, const ExportForm& form, ByteSink& out);

// The whole file's bytes. Rows given as a table alone have the table's own origins and, for a
// form that writes the columns it is given, the columns with the origin.
std::string export_text(const ExportRows& rows, const ExportForm& form);
inline std::string export_text(const KeywordTable& table, const ExportForm& form) {
  return export_text(ExportRows{table}, form);
}
inline std::string export_text(const KeywordTable& table, ExportFormat format) {
  return export_text(table, export_form(format));
}

// The file name for a name chosen in the save dialog: the form's extension is always appended.
std::string export_file_name(std::string_view chosen, const ExportForm& form);
inline std::string export_file_name(std::string_view chosen, ExportFormat format) {
  return export_file_name(chosen, export_form(format));
}

// How export files are written: a symbolic link named as the file is written through, so the
// file it names gets the table and the link stays.
inline constexpr AtomicWrite kExportWrite{.follow_links = true};

// Writes the export file whole under the atomic writer's rules (app/core/atomic_file.h):
// either the old file or the whole new one is seen, a read-only file, a folder or a device is
// refused. Throws FileError with the system's reason.
inline void write_file_replacing(const std::string& path, std::string_view bytes) {
  write_file_atomically(path, bytes, kExportWrite);
}

// Writes the table as the export file at `path` under the same rules, each part of the file
// going to the disk while the next is formatted: the file or the old one is seen whole, never a
// part. What would be refused is refused before a row is formatted. Throws FileError.
void write_export_file(const std::string& path, const ExportRows& rows, const ExportForm& form);
inline void write_export_file(const std::string& path, const KeywordTable& table,
                              const ExportForm& form) {
  write_export_file(path, ExportRows{table}, form);
}
inline void write_export_file(const std::string& path, const KeywordTable& table,
                              ExportFormat format) {
  write_export_file(path, table, export_form(format));
}

// Refuses, before the table is made, what write_file_replacing would refuse. Throws FileError.
inline void check_export_file(const std::string& path) { check_writable(path, kExportWrite); }

}  // namespace vantorel
