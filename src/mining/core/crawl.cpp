#include "mining/core/crawl.h"

#include "mining/core/search_service.h"
#include "mining/core/suffix_table.h"
#include "mining/core/trim_memory.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct StatusTexts {
  std::string idle = gbk("给我一个关键词，我还你十万个关键词！！！");
  std::string querying = gbk("正在查询....");
  std::string done = gbk("查询完毕！！");
  std::string stopped = gbk("停止查询！！");
  std::string expanding = gbk("正在联想....");
  std::string expanded = gbk("联想完成！！");
  std::string delay = gbk("延时：");
  std::string milliseconds = gbk("毫秒");
};

const StatusTexts& texts() {
  static const StatusTexts t;
  return t;
}

}  // namespace

std::string lower_ascii(std::string_view gbk_text) {
  std::string out(gbk_text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 0x81 && b <= 0xFE && i + 1 < out.size()) {
      ++i;  // a two-byte character stays as it is
    } else if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + 0x20);
    }
  }
  return out;
}

Crawl::Crawl(CrawlHost& host, std::string baiduhost)
    : status(texts().idle), host_(host), baiduhost_(std::move(baiduhost)) {}

void Crawl::request(std::string_view query, std::string tag, std::int32_t serial) {
  host_.gotourl(Tmyhttpget{search_address(baiduhost_, query), std::move(tag), generation, serial});
}

std::string Crawl::start(std::string_view seed, int delay, bool expansion) {
  std::string lowered = lower_ascii(seed);
  walk_period = delay;
  expansion_period = 2 * delay;
  table_.remove_all_rows();
  table_.rowserial = 0;
  walkindex = 0;
  suffixround = 1;
  suffixindex = 1;
  table_.querydone = 0;
  ++generation;
  request(lowered, kNoRowTag, 0);
  walk_timer_on = true;
  if (expansion) expansion_timer_on = true;
  start_enabled = false;
  return lowered;
}

void Crawl::walk_tick(std::string_view seed, bool share_on) {
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || walkindex >= rows) return;
  request(table_.keyword(walkindex), std::to_string(walkindex), table_.row(walkindex).serial);
  if (walkindex != rows - 1) ++walkindex;
  status = texts().querying + table_.keyword(walkindex);
  trimmemory();
  if (table_.count(rows - 1) != "0") complete(seed, share_on);
}

void Crawl::complete(std::string_view seed, bool share_on) {
  table_.querydone = 1;
  status = texts().done;
  if (share_on && table_.row_count() - 1 > 500) host_.share(table_, seed);
  walk_timer_on = false;
  expansion_timer_on = false;
  start_enabled = true;
}

void Crawl::expansion_tick(std::string_view seed) {
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || rows - 1 < suffixround) return;
  if (suffixindex >= static_cast<std::int32_t>(kSuffixCount) - 1) {
    suffixindex = 1;
    ++suffixround;
    status = texts().expanded;
    expansion_timer_on = false;
    return;
  }
  ++suffixindex;
  const std::string& suffix = suffix_table()[static_cast<std::size_t>(suffixindex)];
  std::string query(seed);
  query.push_back(' ');
  query.append(suffix);
  request(query, kNoRowTag, 0);
  status = texts().expanding + query;
}

void Crawl::stop() {
  walk_timer_on = false;
  expansion_timer_on = false;
  status = texts().stopped;
  start_enabled = true;
}

void Crawl::change_delay(int position) {
  delay_status = texts().delay + std::to_string(position) + texts().milliseconds;
  walk_period = position;
  expansion_period = 2 * position;
}

PageOutcome Crawl::page(const Tmyhttpget& request, std::string body, bool filter_on,
                        std::string_view seed) {
  const PageContext context{filter_on, seed, walkindex, generation};
  PageOutcome outcome = getstr(request, std::move(body), table_, context);
  if (!outcome.set_aside) progress = outcome.progress;
  return outcome;
}

}  // namespace vantorel
