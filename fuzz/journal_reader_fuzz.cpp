// The crawl journal's reader: any bytes, a damaged or hostile file included, either replay into
// a well-formed table or are refused with JournalError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mining/core/crawl.h"
#include "mining/core/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantorel::Crawl crawl = vantorel::Crawl::detached();
  try {
    const vantorel::JournalReplay replay = vantorel::replay_journal_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size), crawl);
    crawl.resume(replay);
    const vantorel::KeywordTable& table = crawl.table();
    for (std::int32_t i = 0; i < table.row_count(); ++i) {
      if (table.index_of_serial(table.row(i).serial) != i) __builtin_trap();
    }
  } catch (const vantorel::JournalError&) {
  }
  return 0;
}
