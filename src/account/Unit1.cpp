#include "account/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <exception>
#include <utility>
#include <vector>

#include "account/core/community_site.h"
#include "account/core/credentials_file.h"
#include "account/core/password_protection.h"
#include "account/core/signin_reply.h"
#include "account/core/sync_login.h"
#include "account/core/userlogin.h"
#include "account/header_picture.h"
#include "account/skin.h"
#include "account/skin_message.h"
#include "app/app_icon.h"
#include "app/background.h"
#include "app/busy_cursor.h"
#include "app/core/host_settings.h"
#include "app/core/sodium_init.h"
#include "app/desktop_seam.h"
#include "app/file_error_message.h"
#include "app/link_label.h"
#include "app/qt_text.h"
#include "app/window_layout.h"
#include "net/form_post.h"
#include "text/wipe.h"

namespace vantorel {
namespace {

constexpr int kClientWidth = 362;
constexpr int kClientHeight = 189;
// A ticket is a short line; anything longer is no ticket.
constexpr std::size_t kTicketReplyMaxBytes = 1024;

QFrame* bevel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* line = place(new QFrame(parent), name, left, top, width, height);
  line->setFrameShape(QFrame::NoFrame);
  return line;
}

// Shows a window in front, restored if it was minimised.
void bring_up(QWidget* window) {
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

void report_exception(const std::exception& e) { report_error(from_error_text(e.what())); }

// How to start the community site of this machine at `host`: the package's socket unit for
// the address it listens on, the site by hand for any other.
QString site_start_hint(const std::string& host) {
  const QString address = QString::fromStdString(std::string(host_without_scheme(host)));
  return QStringLiteral(
             "\n\n本机的社区站点 %1 没有在运行。\n"
             "安装包让它在 127.0.0.1:8080 上随每个用户的登录按需启动；"
             "刚装好、还没有重新登录时，用这条命令启动它：\n"
             "systemctl --user daemon-reload && "
             "systemctl --user start vantorel-site.socket\n"
             "也可以自己启动它：vantorel-site --listen %1 --db site.db\n"
             "从源码目录运行时，./scripts/run.sh 会先启动它。")
      .arg(address);
}

}  // namespace

TForm1::TForm1(Session& session, CredentialKeys& keys, Options options, QWidget* parent)
    : QWidget(parent), session_(session), keys_(keys), options_(std::move(options)) {
  build();
  build_tray();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::build() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kelvara站长工具箱 - 用户登录"));
  // A fixed frame with a title and a close button; no system menu, minimise or maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_StyledBackground);
  setFont(window_font());
  setFixedSize(kClientWidth, kClientHeight);
  center_on_screen(*this);

  bsSkinLinkImage1 = place(new HeaderPicture(this), "bsSkinLinkImage1", 0, 0, 362, 65);
  bsSkinLinkImage1->setEnabled(false);
  bsSkinBevel2 = bevel(this, "bsSkinBevel2", 0, 65, 362, 8);
  bsSkinStdLabel1 =
      place(new QLabel(QStringLiteral("帐号"), this), "bsSkinStdLabel1", 24, 77, 24, 13);
  bsSkinEdit1 = place(new QLineEdit(this), "bsSkinEdit1", 72, 75, 193, 18);
  bsSkinCheckRadioBox2 = place(new QCheckBox(QStringLiteral("同步登录"), this),
                               "bsSkinCheckRadioBox2", 272, 73, 150, 25);
  bsSkinCheckRadioBox2->setChecked(true);
  bsSkinStdLabel2 =
      place(new QLabel(QStringLiteral("密码"), this), "bsSkinStdLabel2", 24, 109, 24, 13);
  bsSkinPasswordEdit1 = place(new QLineEdit(this), "bsSkinPasswordEdit1", 72, 104, 193, 21);
  bsSkinPasswordEdit1->setEchoMode(QLineEdit::Password);
  bsSkinCheckRadioBox1 = place(new QCheckBox(QStringLiteral("记住密码"), this),
                               "bsSkinCheckRadioBox1", 272, 101, 73, 25);
  bsSkinCheckRadioBox1->setChecked(true);
  bsSkinLinkLabel1 = place(
      new LinkLabel(
          QStringLiteral("注册帐号"), this,
          [this] { open_address(community::register_address(options_.communityhost), nullptr); }),
      "bsSkinLinkLabel1", 72, 142, 48, 14);
  bsSkinButton1 =
      place(new QPushButton(QStringLiteral("登录"), this), "bsSkinButton1", 144, 136, 121, 25);
  bsSkinBevel1 = bevel(this, "bsSkinBevel1", 0, 169, 361, 16);
  bsSkinStdLabel3 = place(new QLabel(QStringLiteral("请使用Kelvara社站长论坛帐号和密码登录"), this),
                          "bsSkinStdLabel3", 72, 173, 204, 13);
  bsSkinStdLabel3->setEnabled(false);

  setTabOrder(bsSkinEdit1, bsSkinPasswordEdit1);
  setTabOrder(bsSkinPasswordEdit1, bsSkinButton1);
  setTabOrder(bsSkinButton1, bsSkinCheckRadioBox1);
  setTabOrder(bsSkinCheckRadioBox1, bsSkinCheckRadioBox2);

  setStyleSheet(login_skin());
  // Fitted once the skin is set, since the skin decides the check boxes' room.
  fit_row({bsSkinStdLabel1, bsSkinEdit1, bsSkinCheckRadioBox2});
  fit_row({bsSkinStdLabel2, bsSkinPasswordEdit1, bsSkinCheckRadioBox1});
  fit_row({bsSkinLinkLabel1, bsSkinButton1});
  fit_row({bsSkinStdLabel3});
  connect(bsSkinButton1, &QPushButton::clicked, this, &TForm1::bsSkinButton1Click);
  // Enter in either field presses the login button.
  for (QLineEdit* field : {bsSkinEdit1, bsSkinPasswordEdit1}) {
    connect(field, &QLineEdit::returnPressed, bsSkinButton1, &QPushButton::click);
  }
}

void TForm1::build_tray() {
  bsSkinPopupMenu1 = new QMenu(this);
  bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
  bsSkinPopupMenu1->setStyleSheet(login_skin());
  auto item = [this](const char* name, const QString& caption, void (TForm1::*handler)()) {
    QAction* action = bsSkinPopupMenu1->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto separator = [this](const char* name) {
    QAction* action = bsSkinPopupMenu1->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  r1 = item("r1", QStringLiteral("切换帐号(&C)"), &TForm1::r1Click);
  ttt1 = item("ttt1", QStringLiteral("隐藏窗口(&H)"), &TForm1::ttt1Click);
  S1 = item("S1", QStringLiteral("显示窗口(&S)"), &TForm1::S1Click);
  N3 = separator("N3");
  N441 = item("N441", QStringLiteral("我的帖子(&T)"), &TForm1::N441Click);
  N441->setEnabled(false);
  N4 = item("N4", QStringLiteral("修改密码(&P)"), &TForm1::N4Click);
  N4->setEnabled(false);
  N1 = separator("N1");
  N2 = item("N2", QStringLiteral("退出程序(&E)"), &TForm1::N2Click);

  bsTrayIcon1 = new QSystemTrayIcon(application_icon(), this);
  bsTrayIcon1->setObjectName(QStringLiteral("bsTrayIcon1"));
  bsTrayIcon1->setContextMenu(bsSkinPopupMenu1);
  connect(bsTrayIcon1, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) bsTrayIcon1DblClick();
          });
  if (has_tray()) bsTrayIcon1->show();
}

bool TForm1::has_tray() const {
  return options_.tray_available ? options_.tray_available()
                                 : QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::set_main_window(QWidget* form2) {
  if (form2_) form2_->removeEventFilter(this);
  form2_ = form2;
  if (form2_) form2_->installEventFilter(this);
}

void TForm1::FormCreate() {
  // The picture and the remembered credentials do not depend on each other: a failure of
  // one is reported and the other is still done.
  try {
    load_picture();
  } catch (const std::exception& e) {
    report_exception(e);
  }
  try {
    read_credentials();
  } catch (const CredentialsFileMissing&) {
    // The first run: nothing remembered yet, the fields keep their initial state.
  } catch (const std::exception& e) {
    report_exception(e);
  }
}

void TForm1::load_picture() { bsSkinLinkImage1->setPixmap(load_jpeg(options_.picture_path)); }

void TForm1::read_credentials() {
  const StoredCredentials stored = read_credentials_file(options_.credentials_path);
  if (!stored.remembered) {
    bsSkinEdit1->clear();
    bsSkinPasswordEdit1->clear();
    bsSkinCheckRadioBox1->setChecked(false);
    return;
  }
  bsSkinEdit1->setText(from_gbk(stored.account));
  std::vector<CredentialKey> keys;
  if (looks_protected(stored.password_line)) keys = keys_.for_reading();
  bsSkinPasswordEdit1->setText(from_gbk(reveal_password(stored.password_line, keys)));
  bsSkinCheckRadioBox1->setChecked(true);
}

// What the sign-in brought back from the site, made off the GUI thread.
struct TForm1::SigninResult {
  SigninOutcome outcome = SigninOutcome::network_failed;
  bool site_reached = false;  // a connection to the site was opened
  Session profile;            // the reply read into a profile of its own
  std::string jump_address;   // 同步登录's address, when it was asked for
  std::exception_ptr error;   // an error of the reply, for the error report
};

void TForm1::bsSkinButton1Click() {
  if (signing_in_) return;
  const std::string user = to_gbk(bsSkinEdit1->text());
  std::string pass = to_gbk(bsSkinPasswordEdit1->text());
  // This copy and the background work's are wiped once used (the work's when it ends).
  const WipeOnExit wipe_pass(pass);
  // The file is replaced before anything is sent, whatever the outcome; a failure to write it
  // ends the attempt in the error report.
  if (!write_credentials(user, pass, bsSkinCheckRadioBox1->isChecked())) return;

  // The requests run off the GUI thread: the window stays alive, the wait cursor, a greyed
  // button and its caption say what it waits for until the reply is in.
  signing_in_ = std::make_unique<BusyCursor>(bsSkinButton1);
  bsSkinButton1->setText(QStringLiteral("正在登录…"));
  SigninLimits limits = options_.limits;
  limits.max_body = kMaxReplyBytes;
  SigninLimits ticket_limits = options_.limits;
  ticket_limits.max_body = kTicketReplyMaxBytes;
  run_in_background(
      this,
      [host = options_.communityhost, user, pass, limits, ticket_limits,
       synchronised = bsSkinCheckRadioBox2->isChecked()]() mutable {
        const WipeOnExit wipe_pass(pass);
        SigninResult result;
        try {
          result.outcome = userlogin(result.profile, host, user, pass, [&](const std::string& url) {
            return signin_get(url, limits, &result.site_reached);
          });
          if (result.outcome == SigninOutcome::signed_in && synchronised) {
            result.jump_address = sync_login_address(
                host, user, pass,
                [&ticket_limits](const std::string& url, const std::string& body) {
                  return form_post(url, body, ticket_limits);
                });
          }
        } catch (...) {
          result.error = std::current_exception();
        }
        return result;
      },
      [this](SigninResult result) { signed_in(std::move(result)); });
}

void TForm1::signed_in(SigninResult result) {
  signing_in_.reset();
  bsSkinButton1->setText(QStringLiteral("登录"));
  // As a sign-in on this thread would have left the profile: emptied, then the reply's.
  session_.userinfo = result.profile.userinfo;
  if (result.error) std::rethrow_exception(result.error);
  switch (result.outcome) {
    case SigninOutcome::network_failed:
      // Only this: the account was not judged, so it is not called wrong. A site of this
      // machine that nothing answers for is one that is not running: the box says how to
      // start it.
      show_message(nullptr,
                   result.site_reached || !is_loopback_host(options_.communityhost)
                       ? QStringLiteral("网络不通。")
                       : QStringLiteral("网络不通。") + site_start_hint(options_.communityhost));
      return;
    case SigninOutcome::rejected:
      show_skinned_message(this, QStringLiteral("用户名或密码错误！请重试。"));
      return;
    case SigninOutcome::signed_in:
      session_.loggedin = 1;
      break;
  }
  if (!result.jump_address.empty()) {
    open_address(result.jump_address, this);
    // The older form of the address carries the password.
    wipe(result.jump_address);
    N441->setEnabled(true);
    N4->setEnabled(true);
  }
  // The main window's activation hides this window and writes the profile into its title.
  show_main_window();
}

bool TForm1::write_credentials(const std::string& user, const std::string& pass, bool remember) {
  try {
    const std::string password_line = remember ? protect_password(pass, keys_.for_writing()) : "";
    write_credentials_file(options_.credentials_path,
                           credentials_text(remember, user, password_line));
    return true;
  } catch (const CredentialKeyError& e) {
    report_exception(e);
  } catch (const FileError& e) {
    report_error(write_error_message(e));
  } catch (const SodiumError& e) {
    report_exception(e);
  }
  return false;
}

void TForm1::show_main_window() {
  if (!form2_) return;
  bring_up(form2_);
  emit main_window_shown();
}

void TForm1::r1Click() {
  session_.loggedin = 0;
  if (form2_) form2_->hide();
  bring_up(this);
}

void TForm1::ttt1Click() {
  if (has_tray()) {
    hide();
    if (form2_) form2_->hide();
    return;
  }
  // Without a tray a hidden window could not be brought back: minimise instead.
  QWidget* const windows[] = {this, form2_};
  for (QWidget* window : windows) {
    if (window && window->isVisible()) window->showMinimized();
  }
}

void TForm1::S1Click() {
  if (session_.loggedin == 1 && form2_) {
    // Hidden and shown again, so that it comes to the front and is activated anew.
    form2_->hide();
    show_main_window();
    return;
  }
  bring_up(this);
}

void TForm1::bsTrayIcon1DblClick() { S1Click(); }

void TForm1::N441Click() {
  open_address(community::my_threads_address(options_.communityhost), this);
}

void TForm1::N4Click() {
  open_address(community::change_password_address(options_.communityhost), this);
}

void TForm1::N2Click() { close(); }

void TForm1::closeEvent(QCloseEvent* e) {
  if (may_close_ && !may_close_()) {
    e->ignore();
    return;
  }
  e->accept();
  bsTrayIcon1->hide();
  emit ended();
}

void TForm1::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) hide_if_minimised(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  if (watched == form2_ && e->type() == QEvent::WindowStateChange) hide_if_minimised(form2_);
  return QWidget::eventFilter(watched, e);
}

void TForm1::hide_if_minimised(QWidget* window) {
  if (!window->isMinimized() || !has_tray()) return;
  // Hidden once the state change is through; the tray commands bring it back.
  QTimer::singleShot(0, window, [window] {
    if (window->isMinimized()) window->hide();
  });
}

}  // namespace vantorel
