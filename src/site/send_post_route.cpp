// The program's forum post: a form-encoded GBK body decoded byte for byte. Its body may be far
// larger than the browser's forms, so the route sets its own limit (a longer one gets 413). A
// request that a browser marks as sent from another site is refused before anything is read.
#include <algorithm>
#include <cctype>

#include "site/form_decoding.h"
#include "site/layout.h"
#include "site/markup.h"
#include "site/posting.h"
#include "site/routes.h"

namespace vantorel::site {
namespace {

// Every byte of subject and message may arrive as three ("%XX"), plus names and separators.
constexpr std::size_t kPostBodyMaxBytes = 3 * (kSubjectMaxBytes + kMessageMaxBytes) + 1024;

constexpr std::string_view kFields[] = {"action", "username", "subject", "message", "fid"};

// Media types ignore case, hence the lowering; comparing only the beginning lets parameters such
// as a charset follow. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which GBK bytes could give.
bool is_form_encoded(const Request& req) {
  std::string type = req.get_header_value("Content-Type");
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

// This route looks up no session, so its pages are rendered without a viewer and carry the
// visitor's navigation.
void answer(Response& res, int status, std::string_view title, std::string_view text) {
  send_html(res, status, render_message_page(title, text, std::nullopt));
}

// Built separately because the link needs the thread's number, and render_message_page takes only
// fixed text.
void answer_stored(Response& res, std::int64_t thread_id) {
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>发帖成功</h1><p><a href=\"/thread.php?tid=")
      .number(thread_id)
      .markup("\">查看帖子</a> · <a href=\"/\">返回首页</a></p></div>");
  send_html(res, 200, render_page(HtmlBuilder().markup("发帖成功").str(), h.str(), std::nullopt));
}

}  // namespace

void add_send_post_route(Router& router, SiteContext& context) {
  router.post(
      "/send.php",
      [&context](const Request& req, Response& res) {
        // The program's post carries no credential, only an account name; a browser's carries
        // Origin or Sec-Fetch-Site, and one sent from another site's page is plainly forged.
        if (from_another_site(req, context.address)) {
          answer(res, 403, "无法发帖", "不接受来自其他网站的发帖请求。");
          return;
        }
        if (!is_form_encoded(req)) {
          answer(res, 415, "无法发帖", "请求的格式不是表单。");
          return;
        }
        const FormFields form = FormFields::parse(req.body, Plus::kBlank);
        for (const std::string_view field : kFields) {
          if (form.count(field) != 1) {
            answer(res, 400, "无法发帖", "请求缺少字段或字段重复。");
            return;
          }
        }
        const PostOutcome outcome = post_thread(
            context.store, {form.value("action"), form.value("username"), form.value("subject"),
                            form.value("message"), form.value("fid")});
        switch (outcome.result) {
          case PostOutcome::Result::kStored:
            answer_stored(res, outcome.thread_id);
            return;
          case PostOutcome::Result::kNotANewThread:
            answer(res, 400, "无法发帖", "只接受在关键词分享版块发表新帖。");
            return;
          case PostOutcome::Result::kMalformed:
            answer(res, 400, "无法发帖", "主题和内容不能为空，主题不能含控制字符。");
            return;
          case PostOutcome::Result::kUnknownAccount:
            answer(res, 403, "无法发帖", "用户不存在。");
            return;
          case PostOutcome::Result::kTooLong:
            answer(res, 413, "无法发帖", "主题不能超过 255 个字节，内容不能超过 64 KiB。");
            return;
          case PostOutcome::Result::kTooSoon:
            answer(res, 429, "无法发帖", "发帖过于频繁，请一分钟后再试。");
            return;
        }
      },
      Work::kQuick, kPostBodyMaxBytes);
}

}  // namespace vantorel::site
