// One crawl as the main window and vantorel-cli run it: Start with a new journal, going on
// from a journal left behind, the ticks in their order (the walk before an expansion tick due
// at the same moment), Stop, the journal made durable once a second and removed once the
// table is saved. The window and the CLI only wire their timers, clock and widgets to it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mining/run/crawl_journal.h"
#include "mining/run/crawl_run.h"

namespace vantorel {

class CrawlSession {
 public:
  // What the ticks read from the owner at the moment they run.
  struct Inputs {
    std::string seed;       // the seed box's text now, GBK
    bool share_on = false;  // share the table at completion
  };
  using ReadInputs = std::function<Inputs()>;

  CrawlSession(CrawlRun& run, CrawlJournal journal, ReadInputs inputs);
  ~CrawlSession();
  CrawlSession(const CrawlSession&) = delete;
  CrawlSession& operator=(const CrawlSession&) = delete;

  Crawl& crawl() { return run_.crawl(); }
  CrawlJournal& journal() { return journal_; }
  // Told when the journal cannot be made or written; the crawl goes on without one.
  std::function<void(const std::string& reason)> on_journal_error;

  // Start: a new journal (its failure told, the crawl starting all the same), then the crawl.
  // Returns the lowered seed.
  std::string start(std::string_view seed, int delay, bool expansion, bool filter, bool suggest,
                    bool suggest_only = false);
  // The same with every setting, the walk's limits too.
  std::string start(const CrawlSettings& settings);
  // The journal at the session's path, replayed: an unfinished crawl goes on, a completed one
  // is restored as completed. A stopped one goes on as well (vantorel-cli's --resume), or,
  // without `go_on_after_stop` (the window), is restored as stopped and asks nothing until
  // Start. Throws JournalError.
  JournalReplay resume(bool go_on_after_stop = true);
  void walk_tick();
  // An expansion tick; when the walk's tick is due at about the same moment
  // (`walk_due_soon`), it runs right after that one instead.
  void expansion_tick(bool walk_due_soon = false);
  void stop();
  // Once a second: the journal is made durable.
  void sync() { journal_.sync(); }
  // The table was saved: its journal goes once its crawl has ended. A later change of the
  // table (a row deleted, a new order) journals the whole table again.
  void saved();

 private:
  // Watches the table after its journal was removed at a save.
  class Changes;
  void changed();

  CrawlRun& run_;
  CrawlJournal journal_;
  ReadInputs inputs_;
  bool expansion_held_ = false;
  // The journal was removed at a save and the table has not changed since.
  bool journal_removed_ = false;
  std::unique_ptr<Changes> changes_;
};

}  // namespace vantorel
