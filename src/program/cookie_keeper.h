// The search service's cookies kept between runs of the program: read into the fetch service
// when the program starts, written back once a minute and when the program ends. A problem is
// told on stderr once and the program goes on; a cookie is never written anywhere but the file.
#pragma once

#include <QObject>
#include <QTimer>

#include <string>

#include "mining/run/fetch_service.h"

namespace vantorel {

class CookieKeeper : public QObject {
 public:
  CookieKeeper(FetchService& fetch, std::string path, QObject* parent = nullptr);
  ~CookieKeeper() override;
  CookieKeeper(const CookieKeeper&) = delete;
  CookieKeeper& operator=(const CookieKeeper&) = delete;

  // Writes the jar to the file now.
  void save();

 private:
  FetchService& fetch_;
  std::string path_;
  QTimer timer_;
  bool warned_ = false;
};

}  // namespace vantorel
