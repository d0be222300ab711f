/*
 * Wraps page content in the shared document frame and returns the whole page as one GBK string.
 * Callers hand in a title and a content fragment, and render_page sets them among the style sheet,
 * the navigation and the footer. render_message_page first builds a small card from two plain
 * texts and then goes through render_page itself. No state is kept between calls: whatever differs
 * from page to page, the viewer included, comes in as an argument.
 */
#include "site/layout.h"

#include "site/markup.h"
#include "site/visitor.h"

namespace vantorel::site {
namespace {

// Sent through markup() inside a style element, so the text must not contain a closing style tag.
// Headings, subjects and messages use break-all, so that a long run without spaces wraps instead
// of widening the page.
constexpr std::string_view kStyle = R"css(
body { margin: 0; background: #f4f6f8; color: #222; font: 14px/1.6 "Noto Sans CJK SC",
  "Microsoft YaHei", "PingFang SC", sans-serif; }
header { background: #1f5f8b; color: #fff; }
header .bar { max-width: 960px; margin: 0 auto; padding: 10px 16px; display: flex;
  align-items: center; gap: 16px; }
header .brand { font-size: 18px; font-weight: bold; color: #fff; text-decoration: none; }
header nav { margin-left: auto; display: flex; align-items: center; gap: 14px; }
header nav a, header nav button { color: #e8f1f8; text-decoration: none; background: none;
  border: 0; font: inherit; cursor: pointer; padding: 0; }
header nav .who { color: #fff; font-weight: bold; }
main { max-width: 960px; margin: 20px auto; padding: 0 16px; }
.card { background: #fff; border: 1px solid #dde3e8; border-radius: 6px; padding: 16px 20px;
  margin-bottom: 16px; }
h1 { font-size: 20px; margin: 0 0 12px; word-break: break-all; }
table.threads { width: 100%; border-collapse: collapse; }
table.threads th, table.threads td { text-align: left; padding: 8px 6px;
  border-bottom: 1px solid #eef1f4; }
table.threads th { color: #667; font-weight: normal; }
table.threads td.subject { word-break: break-all; }
table.threads td.time { white-space: nowrap; color: #667; width: 150px; }
table.threads td.author { white-space: nowrap; width: 140px; }
a { color: #1f5f8b; }
.meta { color: #667; margin-bottom: 12px; }
pre.message { white-space: pre-wrap; word-break: break-all; background: #fafbfc;
  border: 1px solid #eef1f4; padding: 12px; font: 13px/1.6 "Noto Sans Mono CJK SC", monospace;
  margin: 0; }
form.panel label { display: block; margin: 10px 0 4px; }
form.panel input[type=text], form.panel input[type=password], form.panel input[type=email] {
  width: 280px; padding: 6px 8px; border: 1px solid #c5ced6; border-radius: 4px; font: inherit; }
form.panel .hint { color: #889; font-size: 12px; margin-left: 6px; }
form.panel button { margin-top: 16px; padding: 6px 22px; background: #1f5f8b; color: #fff;
  border: 0; border-radius: 4px; font: inherit; cursor: pointer; }
.problem { color: #b3261e; background: #fdecea; border: 1px solid #f5c2bd; border-radius: 4px;
  padding: 8px 12px; margin-bottom: 12px; }
.empty { color: #889; }
footer { max-width: 960px; margin: 0 auto 24px; padding: 0 16px; color: #99a; font-size: 12px; }
)css";

void navigation(HtmlBuilder& h, const std::optional<BrowserSession>& viewer) {
  h.markup("<nav><a href=\"/\">首页</a>");
  // A session can exist without an account, as when a visitor opens the sign-in form, so both are
  // tested before the name is read.
  if (viewer && viewer->account) {
    // The name is GBK from the account and needs text(); markup() would treat its bytes as UTF-8
    // and leave them unescaped. Sign-out is a form and not a link because the POST handler of
    // /logging.php wants the session's token, while a GET there only shows the sign-in form.
    h.markup("<span class=\"who\">")
        .text(viewer->account->name)
        .markup("</span><a href=\"/my.php?item=threads\">我的帖子</a>")
        .markup("<a href=\"/memcp.php?action=profile&amp;typeid=1\">修改密码</a>")
        .markup(
            "<form method=\"post\" action=\"/logging.php?action=logout\" "
            "accept-charset=\"GBK\" style=\"margin:0\">")
        .markup("<input type=\"hidden\" name=\"")
        .markup(kFormTokenField)
        .markup("\" value=\"")
        .text(viewer->csrf_token)
        .markup("\"><button type=\"submit\">退出</button></form>");
  } else {
    h.markup("<a href=\"/register.php\">注册</a><a href=\"/logging.php\">登录</a>");
  }
  h.markup("</nav>");
}

}  // namespace

std::string render_page(const std::string& title_html, const std::string& content_html,
                        const std::optional<BrowserSession>& viewer) {
  HtmlBuilder h;
  // The declared charset has to agree with what HtmlBuilder produces. The title and the content
  // are GBK markup already, so they go in through html(): markup() would convert them a second
  // time and text() would show their tags as text.
  h.markup("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"GBK\">")
      .markup("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">")
      .markup("<title>")
      .html(title_html)
      .markup(" - Vantorel 社区</title><style>")
      .markup(kStyle)
      .markup("</style></head><body><header><div class=\"bar\">")
      .markup("<a class=\"brand\" href=\"/\">Vantorel 社区</a>");
  navigation(h, viewer);
  h.markup("</div></header><main>")
      .html(content_html)
      .markup("</main><footer>Vantorel 社区 · 关键词分享</footer></body></html>\n");
  return h.str();
}

// Both texts go out unescaped, so they must be fixed UTF-8 wording from the source; a user's text
// belongs in a page built with HtmlBuilder::text().
std::string render_message_page(std::string_view title_utf8, std::string_view message_utf8,
                                const std::optional<BrowserSession>& viewer) {
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>")
      .markup(title_utf8)
      .markup("</h1><p>")
      .markup(message_utf8)
      .markup("</p><p><a href=\"/\">返回首页</a></p></div>");
  // render_page expects a GBK title, so the title is converted by a builder of its own. str()
  // returns a reference into that temporary, which lives until the call has returned.
  return render_page(HtmlBuilder().markup(title_utf8).str(), h.str(), viewer);
}

}  // namespace vantorel::site
