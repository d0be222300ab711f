// Program entry: the application titled "Vantorel 1.0", then the login window (the main form),
// the main window and the export dialog, in this order. Closing the login window ends the
// program.
#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "account/Unit1.h"
#include "account/core/credential_key.h"
#include "account/core/session.h"
#include "account/secret_service_key.h"
#include "app/app_icon.h"
#include "app/application.h"
#include "app/core/data_folder.h"
#include "app/core/host_settings.h"
#include "app/core/process_guard.h"
#include "export/Unit3.h"
#include "mining/Unit2.h"
#include "mining/run/fetch_service.h"
#include "program/cookie_keeper.h"
#include "program/display_check.h"
#include "program/qt_translations.h"
#include "program/windows.h"

int main(int argc, char** argv) {
  // Before anything holds a password: no core dump of the program, and no other process of the
  // user reading its memory.
  vantorel::make_undumpable();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::puts("vantorel " VANTOREL_VERSION);
      return 0;
    }
    // The desktop menu's launcher: work in the user's data folder, where info.dat lives.
    if (arg == "--data-folder") {
      try {
        vantorel::enter_data_folder();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "vantorel: %s\n", e.what());
        return 1;
      }
    }
  }
  if (const auto message = vantorel::missing_display_message()) {
    std::fprintf(stderr, "%s\n", message->c_str());
    return 1;
  }
  vantorel::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantorel 1.0"));
  // The interface is Chinese whatever the system's language: so are Qt's own texts and the
  // names Qt gives to kinds of files.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  vantorel::install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
  QApplication::setWindowIcon(vantorel::application_icon());
  // Hidden windows and the tray keep the program alive; only the login window ends it.
  QApplication::setQuitOnLastWindowClosed(false);

  vantorel::Session session;
  std::vector<std::unique_ptr<vantorel::KeySource>> key_sources;
  key_sources.push_back(std::make_unique<vantorel::SecretServiceKey>());
  key_sources.push_back(std::make_unique<vantorel::KeyFile>(vantorel::KeyFile::default_folder()));
  vantorel::CredentialKeys keys(std::move(key_sources));

  vantorel::TForm1::Options options;
  options.communityhost = vantorel::host_settings().communityhost;
  // The picture of the working directory, else the one installed beside the program.
  options.picture_path = vantorel::header_picture_path(
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
      VANTOREL_BIN_TO_DATA);
  vantorel::TForm1 form1(session, keys, options);
  // One pool and pace per host for every crawl of the program.
  vantorel::FetchService fetch(vantorel::GetLimits{},
                               vantorel::search_redirects(vantorel::host_settings().baiduhost));
  // The service's cookies of earlier runs, kept again until the program ends.
  const vantorel::CookieKeeper cookies(fetch, vantorel::cookie_file_path());
  vantorel::TForm2 form2(fetch);
  vantorel::TForm3 form3(form2.crawl().table());
  vantorel::connect_windows(&form1, form2, &form3, &session);
  QObject::connect(&form1, &vantorel::TForm1::ended, &app, &QApplication::quit);

  form1.show();
  return app.exec();
}
