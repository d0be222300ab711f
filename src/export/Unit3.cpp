#include "export/Unit3.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

#include "app/desktop_seam.h"
#include "app/file_error_message.h"
#include "app/window_layout.h"
#include "export/core/export_writer.h"

namespace vantorel {
namespace {

// The dialog's outer size is 308 x 215; with the usual 8-pixel borders and 31-pixel caption of
// a desktop frame that leaves this client area.
constexpr int kClientWidth = 292;
constexpr int kClientHeight = 176;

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
  btn1 = place(new QPushButton(QStringLiteral("确认保存"), this), "btn1", 64, 128, 153, 25);
  // Enter in the dialog does not export by itself: only the button does.
  btn1->setAutoDefault(false);
  // The captions fit with whatever fonts the desktop has.
  for (QWidget* control : std::initializer_list<QWidget*>{rb1, rb2, rb3, btn1}) fit_row({control});
  connect(btn1, &QPushButton::clicked, this, &TForm3::btn1Click);
}

void TForm3::btn1Click() {
  const std::optional<QString> chosen = choose_save_file(this, dlgSave1_name_);
  if (!chosen) return;
  dlgSave1_name_ = *chosen;
  // Each button chooses its form; rb3 (CSV) is the one ticked when the dialog opens.
  const std::pair<const QRadioButton*, ExportFormat> buttons[] = {
      {rb1, ExportFormat::txt}, {rb2, ExportFormat::txt_header}, {rb3, ExportFormat::csv}};
  const ExportForm* form = &export_form(ExportFormat::csv);
  for (const auto& [button, format] : buttons) {
    if (button->isChecked()) form = &export_form(format);
  }
  const QByteArray name = QFile::encodeName(*chosen);
  try {
    write_export_file(export_file_name(name.toStdString(), *form), table_, *form);
    emit exported();
  } catch (const FileError& e) {
    report_error(write_error_message(e));
  }
}

}  // namespace vantorel
