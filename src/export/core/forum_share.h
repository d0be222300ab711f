// The forum share at the end of a crawl: the thread's message and subject, and the form body
// of the post. All text is GBK; the body is plain ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"

namespace vantorel {

// A shared thread shows the first rows of the table only.
inline constexpr std::int32_t kShareRowLimit = 300;

// The notice, an empty line, the header line and the row texts of the first 300 rows (fewer
// when the table is shorter), each line followed by CR LF, the last one too.
std::string share_message(const KeywordTable& table);

// "[关键词分享] 查询“" + seed + "”，共查询到" + (row_count - 1) + "个关键词！时间：" + date_time.
// `row_count` is the table's row count: the seed's own row is not announced.
std::string share_subject(std::string_view seed, std::int32_t row_count,
                          std::string_view date_time);

// The post's body: action=newthread, username, subject, message and fid=19 in this order,
// each written as name "=" encoded value "&", the last one too.
std::string share_post_body(std::string_view username, std::string_view subject,
                            std::string_view message);

}  // namespace vantorel
