#include "program/cookie_keeper.h"

#include <cstdio>

#include "app/core/atomic_file.h"

namespace vantorel {

CookieKeeper::CookieKeeper(FetchService& fetch, std::string path, QObject* parent)
    : QObject(parent), fetch_(fetch), path_(std::move(path)) {
  try {
    fetch_.load_cookies(path_);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel: %s; going on without the kept cookies\n", e.what());
  }
  timer_.setInterval(60 * 1000);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { save(); });
  timer_.start();
}

CookieKeeper::~CookieKeeper() { save(); }

void CookieKeeper::save() {
  try {
    fetch_.save_cookies(path_);
  } catch (const FileError& e) {
    if (!warned_) std::fprintf(stderr, "vantorel: %s; the cookies are not kept\n", e.what());
    warned_ = true;
  }
}

}  // namespace vantorel
