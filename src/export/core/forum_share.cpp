/*
 * Builds the GBK message and subject of a forum thread from a keyword table and packs texts into a
 * form body. share_message and share_subject return unencoded text, and share_post_body
 * percent-encodes each value itself, so encoding one beforehand would encode it twice. The fixed
 * Chinese wording is converted to GBK once, in function-local statics; no other state is kept
 * between calls.
 */
#include "export/core/forum_share.h"

#include <algorithm>

#include "mining/core/table_columns.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void append_line(std::string& out, std::string_view line) {
  out.append(line);
  out.append(kLineEnd);
}

// Encodes the value only; the name is copied as it stands, so it must already be fit for a form
// body.
void append_field(std::string& body, std::string_view name, std::string_view value) {
  body.append(name);
  body.push_back('=');
  body.append(percent_encode(value, PercentKeep::form));
  body.push_back('&');
}

}  // namespace

std::string share_message(const KeywordTable& table) {
  static const std::string notice =
      gbk("本帖仅提供最多300个关键词浏览，如要查询更多内容请使用Vantorel！！");
  std::string message;
  append_line(message, notice);
  append_line(message, "");
  append_line(message, table_header_line());
  // An empty table still gives the notice, the empty line and the header line.
  const std::int32_t rows = std::min(table.row_count(), kShareRowLimit);
  for (std::int32_t i = 0; i < rows; ++i) append_line(message, table_row_text(table, i));
  return message;
}

std::string share_subject(std::string_view seed, std::int32_t row_count,
                          std::string_view date_time) {
  static const std::string before_seed = gbk("[关键词分享] 查询“");
  static const std::string before_count = gbk("”，共查询到");
  static const std::string before_time = gbk("个关键词！时间：");
  std::string subject = before_seed;
  subject.append(seed);
  subject.append(before_count);
  // Widened before the subtraction so that it cannot overflow; a count of 301 is announced as 300.
  subject.append(std::to_string(static_cast<std::int64_t>(row_count) - 1));
  subject.append(before_time);
  subject.append(date_time);
  return subject;
}

std::string share_post_body(std::string_view username, std::string_view subject,
                            std::string_view message) {
  std::string body;
  append_field(body, "action", "newthread");
  append_field(body, "username", username);
  append_field(body, "subject", subject);
  append_field(body, "message", message);
  append_field(body, "fid", "19");
  return body;
}

}  // namespace vantorel
