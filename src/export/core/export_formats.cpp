#include "export/core/export_formats.h"

#include <array>
#include <cstddef>

namespace vantorel {

// Each form is described in a file of its own; it is registered by being declared and listed
// here, in the order the CLI names them.
extern const ExportForm kCsvForm;
extern const ExportForm kTxtForm;
extern const ExportForm kTxtHeaderForm;
extern const ExportForm kFullCsvForm;
extern const ExportForm kCsvUtf8Form;
extern const ExportForm kXlsxForm;

namespace {

constexpr std::array kForms = {&kCsvForm,     &kTxtForm,     &kTxtHeaderForm,
                               &kFullCsvForm, &kCsvUtf8Form, &kXlsxForm};

}  // namespace

std::span<const ExportForm* const> export_forms() { return kForms; }

const ExportForm* export_form_named(std::string_view name) {
  for (const ExportForm* form : kForms) {
    if (form->name == name) return form;
  }
  return nullptr;
}

const ExportForm& export_form(ExportFormat format) {
  // In the order of the enumeration.
  static constexpr std::array kByFormat = {&kTxtForm,     &kTxtHeaderForm, &kCsvForm,
                                           &kFullCsvForm, &kCsvUtf8Form,   &kXlsxForm};
  return *kByFormat[static_cast<std::size_t>(format)];
}

std::string export_form_names() {
  std::string names;
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    if (i > 0) names.append(i + 1 == kForms.size() ? " or " : ", ");
    names.append(kForms[i]->name);
  }
  return names;
}

}  // namespace vantorel
