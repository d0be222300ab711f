#include "app/desktop_seam.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTreeView>
#include <QUrl>

#include "app/qt_text.h"
#include "app/save_folder.h"
#include "text/error_text.h"

#include <unistd.h>

#include <utility>

namespace vantorel {
namespace {

void open_with_desktop(std::string url, QWidget* owner) {
  // Started by this program the browser runs as its user: as root it refuses to start, and
  // only a box says why nothing opens.
  if (const std::optional<QString> why = browser_refusal(::geteuid())) {
    show_message(owner, *why);
    return;
  }
  // A desktop that cannot open the address shows nothing; the result is not looked at.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

AddressOpener& current_opener() {
  static AddressOpener opener = open_with_desktop;
  return opener;
}

// What a title bar needs beside its caption: the window icon, three buttons and margins.
constexpr int kTitleBarExtras = 160;

void message_box(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, owner);
  fit_message_box(box);
  box.exec();
}

MessageShower& current_shower() {
  static MessageShower shower = message_box;
  return shower;
}

void error_box(const QString& text) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, from_gbk(with_full_stop(to_gbk(text))),
                  QMessageBox::Ok);
  fit_message_box(box);
  box.exec();
}

bool question_box(QWidget* owner, const QString& text, DefaultAnswer answer) {
  QMessageBox box(QMessageBox::Question, kApplicationTitle, text,
                  QMessageBox::Yes | QMessageBox::No, owner);
  box.setDefaultButton(answer == DefaultAnswer::yes ? QMessageBox::Yes : QMessageBox::No);
  fit_message_box(box);
  return box.exec() == QMessageBox::Yes;
}

// A test's asker, when one is set; otherwise the question box.
QuestionAsker& current_asker() {
  static QuestionAsker asker;
  return asker;
}

ErrorReporter& current_reporter() {
  static ErrorReporter reporter = error_box;
  return reporter;
}

std::optional<QString> save_dialog(QWidget* owner, const QString& proposed) {
  // No title, no file-type filter, no default extension, no question before replacing.
  QFileDialog dialog(owner, QString(), save_dialog_start(proposed));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // The detail view's size, type and date columns fit what they show once a folder is listed.
  auto* model = dialog.findChild<QFileSystemModel*>();
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (model && view) {
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
      for (int column = 1; column < view->header()->count(); ++column)
        view->resizeColumnToContents(column);
    });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

SaveFileChooser& current_chooser() {
  static SaveFileChooser chooser = save_dialog;
  return chooser;
}

std::optional<QString> open_dialog(QWidget* owner, const QString& caption) {
  const QString path = QFileDialog::getOpenFileName(owner, caption);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

OpenFileChooser& current_open_chooser() {
  static OpenFileChooser chooser = open_dialog;
  return chooser;
}

}  // namespace

void fit_message_box(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  QFont caption_font = box.font();
  caption_font.setBold(true);
  const int wanted =
      QFontMetrics(caption_font).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
  // The box sizes itself to its layout when shown: a spacer across the bottom sets the least.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

std::optional<QString> browser_refusal(uid_t user) {
  if (user != 0) return std::nullopt;
  return QStringLiteral(
      "Vantorel 正以 root 身份运行，没有打开浏览器：浏览器不肯以 root 身份启动"
      "（Chromium 和 Firefox 都是这样）。请以自己的用户身份运行 Vantorel："
      "安装需要 root，运行不需要。");
}

void open_address(std::string url, QWidget* owner) { current_opener()(std::move(url), owner); }

AddressOpener set_open_address(AddressOpener opener) {
  if (!opener) opener = open_with_desktop;
  return std::exchange(current_opener(), std::move(opener));
}

void show_message(QWidget* owner, const QString& text) { current_shower()(owner, text); }

MessageShower set_show_message(MessageShower shower) {
  if (!shower) shower = message_box;
  return std::exchange(current_shower(), std::move(shower));
}

bool ask_question(QWidget* owner, const QString& text, DefaultAnswer answer) {
  if (const QuestionAsker& asker = current_asker()) return asker(owner, text);
  return question_box(owner, text, answer);
}

QuestionAsker set_ask_question(QuestionAsker asker) {
  return std::exchange(current_asker(), std::move(asker));
}

void report_error(const QString& text) { current_reporter()(text); }

ErrorReporter set_report_error(ErrorReporter reporter) {
  if (!reporter) reporter = error_box;
  return std::exchange(current_reporter(), std::move(reporter));
}

std::optional<QString> choose_save_file(QWidget* owner, const QString& proposed) {
  return current_chooser()(owner, proposed);
}

SaveFileChooser set_choose_save_file(SaveFileChooser chooser) {
  if (!chooser) chooser = save_dialog;
  return std::exchange(current_chooser(), std::move(chooser));
}

std::optional<QString> choose_open_file(QWidget* owner, const QString& caption) {
  return current_open_chooser()(owner, caption);
}

OpenFileChooser set_choose_open_file(OpenFileChooser chooser) {
  if (!chooser) chooser = open_dialog;
  return std::exchange(current_open_chooser(), std::move(chooser));
}

}  // namespace vantorel
