#include "export/Unit3.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <utility>
#include <vector>

#include "app/desktop_seam.h"
#include "app/file_error_message.h"
#include "app/window_layout.h"
#include "export/core/export_writer.h"

namespace vantorel {
namespace {

// The dialog's outer size is 308 x 215; with the usual 8-pixel borders and 31-pixel caption of
// a desktop frame that leaves this client area. The forms after the design's three add a row of
// 32 pixels each below them.
constexpr int kClientWidth = 292;
constexpr int kExtraRows = 3;
constexpr int kRowStep = 32;
constexpr int kClientHeight = 176 + kExtraRows * kRowStep;

}  // namespace

TForm3::TForm3(const KeywordTable& table, QWidget* parent) : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("保存对话框"));
  setWindowFlags((kFixedWindowFlags & ~Qt::WindowType_Mask) | Qt::Dialog);
  setWindowModality(Qt::WindowModal);
  setFont(window_font());
  setFixedSize(kClientWidth, kClientHeight);
  center_on_screen(*this);

  rb1 =
      place(new QRadioButton(QStringLiteral("将结果保存为TXT文件"), this), "rb1", 24, 24, 241, 17);
  rb2 = place(new QRadioButton(QStringLiteral("将结果保存为含有序号和搜索量的TXT文件"), this),
              "rb2", 24, 56, 257, 17);
  rb3 =
      place(new QRadioButton(QStringLiteral("将结果保存为CSV文件"), this), "rb3", 24, 88, 233, 17);
  rb3->setChecked(true);
  rb4 = place(new QRadioButton(QStringLiteral("将结果保存为明细 CSV 文件（含来源）"), this), "rb4",
              24, 88 + kRowStep, 257, 17);
  rb5 = place(new QRadioButton(QStringLiteral("将结果保存为 UTF-8 编码的 CSV 文件"), this), "rb5",
              24, 88 + 2 * kRowStep, 257, 17);
  rb6 = place(new QRadioButton(QStringLiteral("将结果保存为 Excel 工作簿（XLSX）"), this), "rb6",
              24, 88 + 3 * kRowStep, 257, 17);
  btn1 = place(new QPushButton(QStringLiteral("确认保存"), this), "btn1", 64,
               128 + kExtraRows * kRowStep, 153, 25);
  // Enter in the dialog does not export by itself: only the button does.
  btn1->setAutoDefault(false);
  // The captions fit with whatever fonts the desktop has.
  for (QWidget* control : std::initializer_list<QWidget*>{rb1, rb2, rb3, rb4, rb5, rb6, btn1}) {
    fit_row({control});
  }
  connect(btn1, &QPushButton::clicked, this, &TForm3::btn1Click);
}

void TForm3::btn1Click() {
  const std::optional<QString> chosen = choose_save_file(this, dlgSave1_name_);
  if (!chosen) return;
  dlgSave1_name_ = *chosen;
  // Each button chooses its form; rb3 (CSV) is the one ticked when the dialog opens.
  const std::pair<const QRadioButton*, ExportFormat> buttons[] = {
      {rb1, ExportFormat::txt},      {rb2, ExportFormat::txt_header}, {rb3, ExportFormat::csv},
      {rb4, ExportFormat::full_csv}, {rb5, ExportFormat::csv_utf8},   {rb6, ExportFormat::xlsx}};
  const ExportForm* form = &export_form(ExportFormat::csv);
  for (const auto& [button, format] : buttons) {
    if (button->isChecked()) form = &export_form(format);
  }
  const QByteArray name = QFile::encodeName(*chosen);
  try {
    // The workbook holds the columns the list shows.
    const std::vector<ExportColumn> columns = shown_columns();
    write_export_file(export_file_name(name.toStdString(), *form),
                      ExportRows{table_, table_origins(), columns}, *form);
    emit exported();
  } catch (const FileError& e) {
    report_error(write_error_message(e));
  }
}

}  // namespace vantorel
