// The crawl's events, one stream for every subscriber: the journal, the window's model, the
// CLI's progress and statistics. Each is told as the change happens, on the owner's thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mining/core/crawl_settings.h"
#include "mining/core/crawl_status.h"
#include "mining/core/myhttpget.h"
#include "mining/core/row_origin.h"

namespace vantorel {

class CrawlObserver {
 public:
  virtual ~CrawlObserver() = default;
  // Start, with the settings it was given.
  virtual void started(const CrawlSettings& settings) { (void)settings; }
  // Row `row` (an index of the table) was appended; its origin is in the table.
  virtual void row_added(std::int32_t row) { (void)row; }
  virtual void count_set(std::int32_t row) { (void)row; }
  // The results page of a walk row (serial; 0 for the seed) was read.
  virtual void row_handled(std::int32_t serial) { (void)serial; }
  // The results page of an expansion query was read.
  virtual void suffix_handled(std::int32_t suffixround, std::int32_t suffixindex) {
    (void)suffixround;
    (void)suffixindex;
  }
  // A source other than the results page had its answer for `key` merged.
  virtual void answer_merged(QueryKey key, RowSource source) {
    (void)key;
    (void)source;
  }
  virtual void positions_moved(std::int32_t walkindex, std::int32_t suffixround,
                               std::int32_t suffixindex) {
    (void)walkindex;
    (void)suffixround;
    (void)suffixindex;
  }
  virtual void row_deleted(std::int32_t serial) { (void)serial; }
  virtual void rows_reordered() {}
  // The rows were sorted by the column (sortlist's rule, ascending).
  virtual void rows_sorted(std::int32_t column) { (void)column; }
  // The walk reached its end: the table is complete.
  virtual void completed() {}
  // A running crawl was stopped (Stop, a time limit, a signal).
  virtual void stopped() {}
  // A crawl replayed from its journal goes on.
  virtual void resumed() {}
  // The status changed: a tick, a pause, the end of a crawl or of the expansion's pass.
  virtual void status_changed(const CrawlStatus& status) { (void)status; }
  // The service will not answer as the crawl needs: told at the third verification pause in
  // a row (and every third after), or at the third outage pause when it never answered.
  virtual void service_refuses(ServiceRefusal why) { (void)why; }
};

// The subscribers of one crawl, each told in the order it subscribed.
class CrawlObservers {
 public:
  void subscribe(CrawlObserver& observer) { observers_.push_back(&observer); }
  void unsubscribe(CrawlObserver& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
  }
  template <typename Event>
  void tell(const Event& event) const {
    for (CrawlObserver* o : observers_) event(*o);
  }

 private:
  std::vector<CrawlObserver*> observers_;
};

}  // namespace vantorel
