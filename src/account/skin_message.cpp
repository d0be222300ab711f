/*
 * Routes messages through one replaceable function, which starts out as a modal box in the login
 * skin.
 */
#include "account/skin_message.h"

#include <QMessageBox>

#include <utility>

#include "account/skin.h"
#include "app/desktop_seam.h"

namespace vantorel {
namespace {

void skinned_box(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Information, kSkinnedInformationCaption, text, QMessageBox::Ok,
                  owner);
  box.setObjectName(QStringLiteral("bsSkinMessage1"));
  box.setStyleSheet(login_skin());
  fit_message_box(box);
  // Blocks in a nested event loop until the box is closed, which is why the box can live on the
  // stack.
  box.exec();
}

SkinnedMessageShower& current() {
  static SkinnedMessageShower shower = skinned_box;
  return shower;
}

}  // namespace

void show_skinned_message(QWidget* owner, const QString& text) { current()(owner, text); }

SkinnedMessageShower set_show_skinned_message(SkinnedMessageShower shower) {
  // Calling an empty std::function would throw at the next message.
  if (!shower) shower = skinned_box;
  return std::exchange(current(), std::move(shower));
}

}  // namespace vantorel
