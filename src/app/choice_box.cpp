#include "app/choice_box.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "app/desktop_seam.h"

namespace vantorel {
namespace {

int choice_box(QWidget* owner, const QString& text, const QStringList& choices) {
  QMessageBox box(QMessageBox::Question, kApplicationTitle, text, QMessageBox::NoButton, owner);
  std::vector<QAbstractButton*> buttons;
  for (const QString& choice : choices) {
    buttons.push_back(box.addButton(choice, QMessageBox::ActionRole));
  }
  // Enter takes the first choice; Escape closes the box without one.
  if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  fit_message_box(box);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return -1;
}

ActionChooser& current_chooser() {
  static ActionChooser chooser = choice_box;
  return chooser;
}

}  // namespace

int choose_action(QWidget* owner, const QString& text, const QStringList& choices) {
  return current_chooser()(owner, text, choices);
}

ActionChooser set_choose_action(ActionChooser chooser) {
  if (!chooser) chooser = choice_box;
  return std::exchange(current_chooser(), std::move(chooser));
}

}  // namespace vantorel
