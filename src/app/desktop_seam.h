// Where the windows hand things to the desktop: opening an address in the browser, plain
// message boxes, the application's error report and the save-file and open-file dialogs. Each goes
// through here so that tests can put a recorder in its place: no test starts a browser or blocks on
// a modal box.
#pragma once

#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

class QMessageBox;
class QWidget;

namespace vantorel {

using AddressOpener = std::function<void(std::string url, QWidget* owner)>;

// Opens the address with the desktop's handler for it; never through a shell command line.
// What the desktop makes of it is not reported back.
void open_address(std::string url, QWidget* owner);

// Why the desktop's handler will not open an address for a program run by `user`: a browser
// started by a program run as root refuses to start. Nothing for any other user.
std::optional<QString> browser_refusal(uid_t user);

// Replaces the opener; an empty function puts the desktop's handler back. Returns the opener
// that was in place.
AddressOpener set_open_address(AddressOpener opener);

// The application title: caption of plain message boxes and of the error report.
inline const QString kApplicationTitle = QStringLiteral("Vantorel 1.0");

// A plain message box: the text, the application title as caption, one OK button; returns
// when it is closed.
using MessageShower = std::function<void(QWidget* owner, const QString& text)>;
void show_message(QWidget* owner, const QString& text);
MessageShower set_show_message(MessageShower shower);

// A question with Yes and No buttons and the application title as caption; true for Yes.
using QuestionAsker = std::function<bool(QWidget* owner, const QString& text)>;
// The button a question box has by default (Enter presses it).
enum class DefaultAnswer { yes, no };
bool ask_question(QWidget* owner, const QString& text, DefaultAnswer answer = DefaultAnswer::yes);
QuestionAsker set_ask_question(QuestionAsker asker);

// Every message box of the program: its text shown as plain text (an error may quote markup
// from a reply), and the box wide enough that a title bar shows its whole caption. Call it once
// the caption is set, before the box is shown.
void fit_message_box(QMessageBox& box);

// The application's error report: a modal box with the error icon, the application title as
// caption and the error text, a full stop appended as the report does (see with_full_stop).
using ErrorReporter = std::function<void(const QString& text)>;
void report_error(const QString& text);
ErrorReporter set_report_error(ErrorReporter reporter);

// The save-file dialog: proposes a name, returns the chosen path or nothing when cancelled.
using SaveFileChooser =
    std::function<std::optional<QString>(QWidget* owner, const QString& proposed)>;
std::optional<QString> choose_save_file(QWidget* owner, const QString& proposed);
SaveFileChooser set_choose_save_file(SaveFileChooser chooser);

// The open-file dialog: the caption says what to choose; returns the chosen path, or nothing
// when cancelled.
using OpenFileChooser =
    std::function<std::optional<QString>(QWidget* owner, const QString& caption)>;
std::optional<QString> choose_open_file(QWidget* owner, const QString& caption);
OpenFileChooser set_choose_open_file(OpenFileChooser chooser);

}  // namespace vantorel
