/*
 * Builds the status bar's GBK texts out of fixed pieces, numbers and the keyword. status_text
 * chooses by the status's kind, and an ended crawl takes its sentence from end_text before the
 * count of failed rows is added. The pieces are converted once, on first use, into a constant
 * table that the functions share; callers get new strings, so nothing they do to a text reaches
 * the table.
 */
#include "mining/core/crawl_status.h"

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// A piece and its _middle or _tail stand around a number, and the blanks at their inner ends
// belong to the sentence.
struct StatusTexts {
  std::string idle = gbk("给我一个关键词，我还你十万个关键词！！！");
  std::string querying = gbk("正在查询....");
  std::string done = gbk("查询完毕！！");
  std::string stopped = gbk("停止查询！！");
  std::string expanding = gbk("正在联想....");
  std::string expanded = gbk("联想完成！！");
  std::string delay = gbk("延时：");
  std::string milliseconds = gbk("毫秒");
  std::string paused = gbk("搜索服务要求安全验证，暂停 ");
  std::string paused_tail = gbk(" 秒后继续");
  std::string outage = gbk("网络不通，暂停 ");
  std::string failed_rows = gbk("，有 ");
  std::string failed_rows_tail = gbk(" 个关键词的结果页取不到");
  std::string nothing_new = gbk("没有新关键词：本次运行中已出现过的关键词不再加入");
  std::string filtered = gbk("没有新关键词：种子关键词结果页的相关搜索都不含种子关键词");
  std::string no_related = gbk("没有新关键词：种子关键词的结果页没有相关搜索");
  std::string seed_failed = gbk("查询失败：种子关键词的结果页取不到");
  std::string pace = gbk("（已放慢：每 ");
  std::string pace_tail = gbk(" 个间隔查询一次）");
  std::string record = gbk("；已读结果页 ");
  std::string record_middle = gbk(" 个，遇到安全验证 ");
  std::string record_tail = gbk(" 次");
  std::string pages_left = gbk("结果页被安全验证拦截，改用下拉词继续：");
  std::string verifying = gbk("请在浏览器窗口中完成百度安全验证");
};

// Built at the first call, not at program start, so the conversion doesn't depend on the order in
// which other files' globals are initialised.
const StatusTexts& texts() {
  static const StatusTexts t;
  return t;
}

// The reference points into the shared table, so status_text copies it before appending.
const std::string& end_text(CrawlEnd why) {
  const StatusTexts& t = texts();
  switch (why) {
    case CrawlEnd::stopped:
      return t.stopped;
    case CrawlEnd::seed_failed:
      return t.seed_failed;
    case CrawlEnd::nothing_new:
      return t.nothing_new;
    case CrawlEnd::filtered:
      return t.filtered;
    case CrawlEnd::no_related:
      return t.no_related;
    case CrawlEnd::idle:
    case CrawlEnd::running:
    case CrawlEnd::completed:
      break;
  }
  return t.done;
}

}  // namespace

std::string status_text(const CrawlStatus& status) {
  const StatusTexts& t = texts();
  switch (status.kind) {
    case CrawlStatus::Kind::idle:
      return t.idle;
    case CrawlStatus::Kind::querying:
    case CrawlStatus::Kind::expanding: {
      // The keyword is appended byte for byte, so it must already be GBK like the pieces.
      std::string text = (status.pages_left ? t.pages_left : std::string()) +
                         (status.kind == CrawlStatus::Kind::querying ? t.querying : t.expanding) +
                         status.keyword;
      // A pace of 1 adds nothing; 4 adds "（已放慢：每 4 个间隔查询一次）".
      if (status.pace > 1) text += t.pace + std::to_string(status.pace) + t.pace_tail;
      return text;
    }
    case CrawlStatus::Kind::expanded:
      return t.expanded;
    case CrawlStatus::Kind::paused: {
      std::string text = (status.pause == PauseReason::outage ? t.outage : t.paused) +
                         std::to_string(status.seconds) + t.paused_tail;
      // Blocked is told from empty: what the crawl has read and met so far.
      if (status.verification_pages > 0) {
        text += t.record + std::to_string(status.pages_read) + t.record_middle +
                std::to_string(status.verification_pages) + t.record_tail;
      }
      return text;
    }
    case CrawlStatus::Kind::verifying:
      return t.verifying;
    case CrawlStatus::Kind::ended:
      break;
  }
  std::string text = end_text(status.end);
  // The table is incomplete: the user is told.
  if (status.failed_rows > 0) {
    // Three failed rows after a completed crawl give "查询完毕！！，有 3 个关键词的结果页取不到".
    text += t.failed_rows + std::to_string(status.failed_rows) + t.failed_rows_tail;
  }
  return text;
}

std::string delay_text(int position) {
  return texts().delay + std::to_string(position) + texts().milliseconds;
}

}  // namespace vantorel
