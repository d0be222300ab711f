// "设置…": what the next Start takes beside the main window's own boxes: the walk's limits
// (empty, so unbounded, by default) and the choices that change how it walks. It is opened
// window-modal and hands its values over when accepted.
#pragma once

#include <QDialog>

#include <optional>
#include <vector>

#include "mining/core/crawl_settings.h"

class QCheckBox;
class QLineEdit;

namespace vantorel {

struct StartChoices {
  WalkLimits limits;
  // The walk asks the suggestions alone (and so needs "下拉词", which the window ticks).
  bool suggest_only = false;
  // The results pages load in a visible browser window, where the user passes a verification.
  bool browser = false;
  bool operator==(const StartChoices&) const = default;
};

// The dialog's check boxes, one entry each: a new choice is a bool of StartChoices and a line
// here (the dialog grows by a row for it).
struct ChoiceBox {
  const char* name;
  const char* caption;  // UTF-8
  bool StartChoices::*value;
};
inline constexpr ChoiceBox kChoiceBoxes[] = {
    {"chk_suggest_only", "只用下拉词", &StartChoices::suggest_only},
    {"chk_browser", "浏览器模式", &StartChoices::browser},
};

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SettingsDialog(QWidget* parent = nullptr);

  void set_choices(const StartChoices& choices);
  // The values of the boxes, once accepted.
  const StartChoices& choices() const { return choices_; }

  // "确定": reads the boxes; a number out of its range is said and the dialog stays open.
  void accept() override;

 private:
  // The boxes read, or what is wrong with them.
  std::optional<QString> read(StartChoices& out) const;

  StartChoices choices_;
  QLineEdit* edt_depth = nullptr;
  QLineEdit* edt_rows = nullptr;
  QLineEdit* edt_exclude = nullptr;
  std::vector<QCheckBox*> boxes_;  // as kChoiceBoxes
};

}  // namespace vantorel
