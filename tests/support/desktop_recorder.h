// Records what the windows hand to the desktop (message boxes, error reports, addresses for
// the browser, the save dialog) instead of showing or opening it, for the object's lifetime.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "account/skin_message.h"
#include "app/desktop_seam.h"

namespace vantorel::testing {

struct DesktopRecorder {
  // Every box and report in the order shown, each prefixed "plain: ", "skinned: " or "error: ".
  std::vector<QString> seen;
  // Every address given to the browser, with the window that asked.
  std::vector<std::pair<std::string, QWidget*>> opened;
  // The names the save dialog proposed, and what it answers (nothing: cancelled).
  std::vector<QString> proposed;
  std::optional<QString> answer;
  // The captions the open dialog was shown with, and what it answers (nothing: cancelled).
  std::vector<QString> open_captions;
  std::optional<QString> open_answer;

  DesktopRecorder() {
    old_shower_ =
        set_show_message([this](QWidget*, const QString& text) { seen.push_back(kPlain + text); });
    old_skinned_ = set_show_skinned_message(
        [this](QWidget*, const QString& text) { seen.push_back(kSkinned + text); });
    old_reporter_ =
        set_report_error([this](const QString& text) { seen.push_back(kError + text); });
    old_opener_ = set_open_address(
        [this](std::string url, QWidget* owner) { opened.emplace_back(std::move(url), owner); });
    old_chooser_ = set_choose_save_file([this](QWidget*, const QString& name) {
      proposed.push_back(name);
      return answer;
    });
    old_open_chooser_ = set_choose_open_file([this](QWidget*, const QString& caption) {
      open_captions.push_back(caption);
      return open_answer;
    });
  }
  ~DesktopRecorder() {
    set_show_message(old_shower_);
    set_show_skinned_message(old_skinned_);
    set_report_error(old_reporter_);
    set_open_address(old_opener_);
    set_choose_save_file(old_chooser_);
    set_choose_open_file(old_open_chooser_);
  }
  DesktopRecorder(const DesktopRecorder&) = delete;
  DesktopRecorder& operator=(const DesktopRecorder&) = delete;

  // The texts of plain message boxes, of error reports, and the opened addresses alone.
  std::vector<QString> messages() const { return texts(kPlain); }
  std::vector<QString> errors() const { return texts(kError); }
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (const auto& entry : opened) out.push_back(entry.first);
    return out;
  }

 private:
  inline static const QString kPlain = QStringLiteral("plain: ");
  inline static const QString kSkinned = QStringLiteral("skinned: ");
  inline static const QString kError = QStringLiteral("error: ");

  std::vector<QString> texts(const QString& prefix) const {
    std::vector<QString> out;
    for (const QString& s : seen) {
      if (s.startsWith(prefix)) out.push_back(s.mid(prefix.size()));
    }
    return out;
  }

  MessageShower old_shower_;
  SkinnedMessageShower old_skinned_;
  ErrorReporter old_reporter_;
  AddressOpener old_opener_;
  SaveFileChooser old_chooser_;
  OpenFileChooser old_open_chooser_;
};

}  // namespace vantorel::testing
