// Program entry: the application titled "Vantorel 1.0", then the login window (the main form),
// the main window and the export dialog, in this order. Closing the login window ends the
// program.
#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <memory>
#include <vector>

#include "account/Unit1.h"
#include "account/core/credential_key.h"
#include "account/core/session.h"
#include "account/secret_service_key.h"
#include "app/app_icon.h"
#include "app/application.h"
#include "app/core/host_settings.h"
#include "app/display_check.h"
#include "app/qt_translations.h"
#include "export/Unit3.h"
#include "mining/Unit2.h"

int main(int argc, char** argv) {
  if (const auto message = vantorel::missing_display_message()) {
    std::fprintf(stderr, "%s\n", message->c_str());
    return 1;
  }
  vantorel::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantorel 1.0"));
  vantorel::install_qt_translations(QLocale::system());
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
  vantorel::TForm1 form1(session, keys, options);
  vantorel::TForm2 form2;
  vantorel::TForm3 form3(form2.crawl().table());
  form1.set_main_window(&form2);
  form2.set_login(&session, &form1);
  form2.set_export_window(&form3);
  QObject::connect(&form1, &vantorel::TForm1::ended, &app, &QApplication::quit);

  form1.show();
  return app.exec();
}
