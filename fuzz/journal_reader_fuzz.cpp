// The crawl journal's reader: any bytes, a damaged or hostile file included, either replay into
// a well-formed table or are refused with JournalError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mining/core/crawl.h"
#include "mining/core/journal.h"

namespace {

// Takes the requests of a resumed crawl and makes none of them.
struct NoRequests final : vantorel::CrawlHost {
  void gotourl(vantorel::Tmyhttpget) override {}
  bool has_room() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NoRequests host;
  vantorel::Crawl crawl(host, "search.test");
  try {
    const vantorel::JournalReplay replay = vantorel::replay_journal_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size), crawl.table());
    crawl.resume(replay);
    const vantorel::KeywordTable& table = crawl.table();
    for (std::int32_t i = 0; i < table.row_count(); ++i) {
      if (table.index_of_serial(table.row(i).serial) != i) __builtin_trap();
    }
  } catch (const vantorel::JournalError&) {
  }
  return 0;
}
