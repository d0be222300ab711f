// The export dialog "保存对话框": the design's three forms (TXT, TXT with header, CSV), the
// detailed CSV, the UTF-8 CSV and the workbook, and the button that asks for a file name and
// writes the keyword table. Kept for the whole run; it exports whatever the table holds when
// its button is pressed. A dialog of the main window: modal to it (so it cannot fall behind
// it), closed by Escape, hidden with it.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "export/core/export_rows.h"
#include "mining/core/keyword_table.h"

class QPushButton;
class QRadioButton;

namespace vantorel {

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm3(const KeywordTable& table, QWidget* parent = nullptr);

  // The columns the keyword list shows, which the workbook writes; the design's three until
  // the list says otherwise.
  std::function<std::vector<ExportColumn>()> shown_columns = [] {
    return std::vector<ExportColumn>(std::begin(kDesignColumns), std::end(kDesignColumns));
  };

 public slots:
  // "确认保存": asks for a file name and writes the table in the chosen form.
  void btn1Click();

 signals:
  // The table was written to a file.
  void exported();

 private:
  const KeywordTable& table_;
  // The name chosen last in the save dialog (without the appended extension), proposed again.
  QString dlgSave1_name_;

  QRadioButton* rb1 = nullptr;
  QRadioButton* rb2 = nullptr;
  QRadioButton* rb3 = nullptr;
  QRadioButton* rb4 = nullptr;  // the detailed CSV
  QRadioButton* rb5 = nullptr;  // the UTF-8 CSV
  QRadioButton* rb6 = nullptr;  // the workbook
  QPushButton* btn1 = nullptr;
};

}  // namespace vantorel
