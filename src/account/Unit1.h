// The login window: the application's main form. It holds the header picture, the account
// and password fields, the two options, the login button, the link to the register page and
// the tray icon with its menu, which switches between the login window and the main window
// for the whole run. Closing it ends the program.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "account/core/credential_key.h"
#include "account/core/session.h"
#include "net/signin_get.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

namespace vantorel {

class BusyCursor;
class HeaderPicture;
class LinkLabel;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::string communityhost;  // "host" or "host:port"
    std::string picture_path = "pic/ad.jpg";
    std::string credentials_path = "info.dat";
    SigninLimits limits;
    // Whether the desktop has a system tray; empty asks the desktop.
    std::function<bool()> tray_available;
  };

  // Runs FormCreate: loads the picture and reads the remembered credentials.
  TForm1(Session& session, CredentialKeys& keys, Options options, QWidget* parent = nullptr);
  ~TForm1() override;

  // The main window that a sign-in shows and the tray commands switch to.
  void set_main_window(QWidget* form2);

  // Asked before the window closes and the program ends; false keeps it open.
  void set_close_query(std::function<bool()> may_close) { may_close_ = std::move(may_close); }

  QSystemTrayIcon* tray_icon() const { return bsTrayIcon1; }
  QMenu* tray_menu() const { return bsSkinPopupMenu1; }

 signals:
  // The login window was closed: the program ends.
  void ended();
  // The main window was brought up: it is to run its activation (hide this window, show the
  // profile in its title), whether or not the desktop hands it the focus at once.
  void main_window_shown();

 public slots:
  // Login button: writes info.dat, signs in, and on success shows the main window.
  void bsSkinButton1Click();
  // Tray "切换帐号": signs out, hides the main window and brings this window up.
  void r1Click();
  // Tray "隐藏窗口": hides both windows to the tray (minimises them where there is none).
  void ttt1Click();
  // Tray "显示窗口": shows the main window when signed in, otherwise this window.
  void S1Click();
  // Tray "我的帖子": opens the user's threads on the community site in the browser.
  void N441Click();
  // Tray "修改密码": opens the community site's change-password page in the browser.
  void N4Click();
  // Tray "退出程序": closes this window, which ends the program.
  void N2Click();
  // Double click on the tray icon: as "显示窗口".
  void bsTrayIcon1DblClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void build();
  void build_tray();
  void FormCreate();
  void load_picture();
  void read_credentials();
  // Writes info.dat as the login button leaves it; false (reported) when it cannot.
  bool write_credentials(const std::string& user, const std::string& pass, bool remember);
  // The end of a sign-in started by the login button, on the GUI thread: the profile, the
  // message, 同步登录's address (with a one-time ticket from the site, or with the name and
  // password where the site issues none) and the main window.
  struct SigninResult;
  void signed_in(SigninResult result);
  bool has_tray() const;
  // Shows the main window in front and activates it anew, whether or not the desktop hands it
  // the focus at once: its activation hides this window and rebuilds its title.
  void show_main_window();
  // Windows go to the tray when minimised, where there is one.
  void hide_if_minimised(QWidget* window);

  Session& session_;
  // While a sign-in is under way: the wait cursor and the greyed button.
  std::unique_ptr<BusyCursor> signing_in_;
  CredentialKeys& keys_;
  Options options_;
  QWidget* form2_ = nullptr;
  std::function<bool()> may_close_;

  HeaderPicture* bsSkinLinkImage1 = nullptr;
  QFrame* bsSkinBevel2 = nullptr;
  QLabel* bsSkinStdLabel1 = nullptr;
  QLineEdit* bsSkinEdit1 = nullptr;
  QCheckBox* bsSkinCheckRadioBox2 = nullptr;
  QLabel* bsSkinStdLabel2 = nullptr;
  QLineEdit* bsSkinPasswordEdit1 = nullptr;
  QCheckBox* bsSkinCheckRadioBox1 = nullptr;
  LinkLabel* bsSkinLinkLabel1 = nullptr;
  QPushButton* bsSkinButton1 = nullptr;
  QFrame* bsSkinBevel1 = nullptr;
  QLabel* bsSkinStdLabel3 = nullptr;

  QSystemTrayIcon* bsTrayIcon1 = nullptr;
  QMenu* bsSkinPopupMenu1 = nullptr;
  QAction* r1 = nullptr;
  QAction* ttt1 = nullptr;
  QAction* S1 = nullptr;
  QAction* N3 = nullptr;
  QAction* N441 = nullptr;
  QAction* N4 = nullptr;
  QAction* N1 = nullptr;
  QAction* N2 = nullptr;
};

}  // namespace vantorel
