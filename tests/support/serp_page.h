// Builds results pages in the markups the page reader knows: links ending lines, links in the
// cells of a table on one line, and today's container at the foot of the results.
#pragma once

#include <cstddef>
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

// The same page with the button a person presses to pass it, which leads back to `back`
// (the address that was asked).
inline std::string verification_page(const std::string& back) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head>"
         "<body><div class=\"timeout-title\">请完成下方验证</div>"
         "<button id=\"pass\" onclick=\"location.href='" +
         back + "'\">验证</button></body></html>";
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

// A snippet of a result that mentions the related-search words in its text, padded to about
// `bytes` bytes (UTF-8): a person reads it as a sentence, not as the block's heading.
inline std::string stray_mention_result(std::size_t bytes) {
  std::string result =
      "<div class=\"result c-container\" id=\"1\"><h3 class=\"t\"><a href=\"/l?1\">工具</a>"
      "</h3><div class=\"c-abstract\">点击查看相关搜索更多内容";
  while (result.size() < bytes) result += "，工具的介绍与用法";
  return result + "</div></div>\n";
}

// A GBK page in today's desktop markup: no figure, a result whose snippet mentions the
// related-search words about 100 KB above the block, and the block <div id="rs_new"> with a
// JSON copy of the list in a comment, its label, and a table of links (class names with hashed
// suffixes) whose texts stand in spans.
inline std::string serp_today_page(const std::vector<std::string>& related) {
  std::string page =
      "<html><head><title>百度搜索</title></head><body>"
      "<span class=\"hint_PIwZX\">百度为您找到以下结果</span>\n" +
      stray_mention_result(100 * 1024);
  std::string copy;
  for (const std::string& kw : related)
    copy += (copy.empty() ? "" : ",") + ("{\"word\":\"" + kw + "\"}");
  page += "<div class=\"rs-normal-width_4Kp9Q\" id=\"rs_new\"><!--s-data:{\"list\":[" + copy +
          "],\"labelRs\":\"相关搜索\"}-->\n<div class=\"c-color-t rs-label_Zq81v\">相关搜索</div>"
          "<table cellpadding=\"0\" class=\"rs-table_Wm3xT\"><tbody><tr>";
  for (std::size_t i = 0; i < related.size(); ++i) {
    if (i > 0 && i % 2 == 0) page += "</tr><tr>";
    std::string title;
    for (const char c : related[i]) title += c == '"' ? std::string("&quot;") : std::string(1, c);
    page += "<td class=\"rs-col_q8Lx-\"><a title=\"" + title +
            "\" class=\"rs-link_7Hq2Z c-line-clamp1\" href=\"/s?wd=" + std::to_string(i) +
            "&amp;rsp=" + std::to_string(i) +
            "\"><span class=\"rs-text_9dR4e\n    "
            "rs-text-len_2bX\">" +
            related[i] + "</span></a></td>";
  }
  page += "</tr></tbody></table></div>\n</body></html>";
  return gbk(page);
}

}  // namespace vantorel::testing
