// Builds results pages in the two markups the page reader knows: links ending lines, and links
// in the cells of a table on one line.
#pragma once

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel::testing {

// A GBK page listing the related searches (UTF-8 in, GBK out) and, when count_text is not
// empty, the result figure "找到相关结果约" + count_text + "个".
inline std::string serp_page(const std::vector<std::string>& related,
                             const std::string& count_text = "") {
  std::string page = "<html><body>";
  if (!count_text.empty())
    page += "<div class=\"nums\">百度为您找到相关结果约" + count_text + "个</div>\n";
  page += "<div id=\"rs\"><div class=\"tt\">相关搜索</div><table><tr><th>";
  for (std::size_t i = 0; i < related.size(); ++i) {
    page += "<a href=\"/s?wd=" + std::to_string(i) + "\">" + related[i] + "</a>\n";
  }
  page += "          </table></div></body></html>";
  return gbk(page);
}

// The page the search service serves to automated clients instead of results (UTF-8).
inline std::string verification_page() {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head>"
         "<body><div class=\"timeout-title\">网络不给力，请稍后重试</div></body></html>";
}

// The same page in the table markup the service has used since 2015: three links a row, each
// in a cell of its own, the whole table on one line.
inline std::string serp_table_page(const std::vector<std::string>& related,
                                   const std::string& count_text = "") {
  std::string page = "<html><body>";
  if (!count_text.empty())
    page += "<div class=\"nums\">百度为您找到相关结果约" + count_text + "个</div>\n";
  page += "<div id=\"rs\"><div class=\"tt\">相关搜索</div><table cellpadding=\"0\"><tr>";
  for (std::size_t i = 0; i < related.size(); ++i) {
    if (i > 0) page += i % 3 == 0 ? "</tr><tr>" : "<td></td>";
    page += "<th><a href=\"/s?wd=" + std::to_string(i) + "&rsp=" + std::to_string(i) + "\">" +
            related[i] + "</a></th>";
  }
  page += "</tr></table></div>\n</body></html>";
  return gbk(page);
}

}  // namespace vantorel::testing
