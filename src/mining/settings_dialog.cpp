#include "mining/settings_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iterator>
#include <string>
#include <utility>

#include "app/desktop_seam.h"
#include "app/qt_text.h"
#include "app/window_layout.h"
#include "mining/core/excluded_words.h"

namespace vantorel {
namespace {

constexpr int kWidth = 330;
constexpr int kRowHeight = 28;
constexpr int kTop = 12;
constexpr int kLabelWidth = 84;
constexpr int kEditLeft = 100;
constexpr int kEditWidth = 218;

// A limit as typed: empty for none, else a whole number of its range in decimal digits.
std::optional<std::int32_t> read_limit(const QString& typed, std::int32_t high, bool& ok) {
  const QString text = typed.trimmed();
  ok = true;
  if (text.isEmpty()) return 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return ok = false, std::nullopt;
  }
  bool fits = false;
  const qlonglong n = text.toLongLong(&fits);
  if (!fits || n < 1 || n > high) return ok = false, std::nullopt;
  return static_cast<std::int32_t>(n);
}

QString limit_text(std::int32_t n) { return n > 0 ? QString::number(n) : QString(); }

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("settings_dialog"));
  setWindowTitle(QStringLiteral("设置"));
  setWindowFlags(kFixedWindowFlags & ~Qt::WindowMinimizeButtonHint);
  setWindowModality(Qt::WindowModal);
  setFont(window_font());
  // Sized first: each row is fitted inside the window as it is placed.
  const int rows = 3 + static_cast<int>(std::size(kChoiceBoxes));
  setFixedSize(kWidth, kTop + rows * kRowHeight + 6 + 25 + 12);

  int top = kTop;
  auto edit_row = [&](const char* name, const QString& caption, const QString& hint) {
    const std::string label_name = std::string(name) + "_label";
    auto* label =
        place(new QLabel(caption, this), label_name.c_str(), 12, top + 4, kLabelWidth, 12);
    auto* edit = place(new QLineEdit(this), name, kEditLeft, top, kEditWidth, 20);
    edit->setPlaceholderText(hint);
    fit_row({label, edit});
    top += kRowHeight;
    return edit;
  };
  edt_depth = edit_row("edt_depth", QStringLiteral("最大层级："),
                       QStringLiteral("不限（1 到 %1）").arg(WalkLimits::kMaxDepthLimit));
  edt_rows = edit_row("edt_rows", QStringLiteral("最多行数："), QStringLiteral("不限"));
  edt_exclude =
      edit_row("edt_exclude", QStringLiteral("排除词："), QStringLiteral("用逗号分隔，不分大小写"));
  for (const ChoiceBox& choice : kChoiceBoxes) {
    auto* box = place(new QCheckBox(QString::fromUtf8(choice.caption), this), choice.name,
                      kEditLeft, top + 2, kEditWidth, 17);
    fit_row({box});
    boxes_.push_back(box);
    top += kRowHeight;
  }
  auto* ok =
      place(new QPushButton(QStringLiteral("确定"), this), "btn_ok", kWidth - 164, top + 6, 75, 25);
  auto* cancel = place(new QPushButton(QStringLiteral("取消"), this), "btn_cancel", kWidth - 87,
                       top + 6, 75, 25);
  fit_row({ok, cancel});
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &SettingsDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
}

void SettingsDialog::set_choices(const StartChoices& choices) {
  choices_ = choices;
  edt_depth->setText(limit_text(choices.limits.max_depth));
  edt_rows->setText(limit_text(choices.limits.max_rows));
  edt_exclude->setText(from_gbk(join_words(choices.limits.exclude)));
  for (std::size_t i = 0; i < std::size(kChoiceBoxes); ++i) {
    boxes_[i]->setChecked(choices.*kChoiceBoxes[i].value);
  }
}

std::optional<QString> SettingsDialog::read(StartChoices& out) const {
  bool ok = true;
  const std::optional<std::int32_t> depth =
      read_limit(edt_depth->text(), WalkLimits::kMaxDepthLimit, ok);
  if (!ok) {
    return QStringLiteral("最大层级应为 1 到 %1 的整数，留空则不限。")
        .arg(WalkLimits::kMaxDepthLimit);
  }
  const std::optional<std::int32_t> rows =
      read_limit(edt_rows->text(), WalkLimits::kMaxRowsLimit, ok);
  if (!ok) {
    return QStringLiteral("最多行数应为 1 到 %1 的整数，留空则不限。")
        .arg(WalkLimits::kMaxRowsLimit);
  }
  out.limits = WalkLimits{*depth, *rows, split_words(to_gbk(edt_exclude->text()))};
  for (std::size_t i = 0; i < std::size(kChoiceBoxes); ++i) {
    out.*kChoiceBoxes[i].value = boxes_[i]->isChecked();
  }
  return std::nullopt;
}

void SettingsDialog::accept() {
  StartChoices read_back;
  if (const std::optional<QString> wrong = read(read_back)) {
    show_message(this, *wrong);
    return;
  }
  choices_ = std::move(read_back);
  QDialog::accept();
}

}  // namespace vantorel
