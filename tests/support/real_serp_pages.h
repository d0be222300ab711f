// The real pages of the shared fixtures folder (kept outside the repository): each results
// page's result figure and the related searches a person sees on it, in page order, and the
// two security-verification pages.
#pragma once

#include <string>
#include <vector>

namespace vantorel::testing {

struct RealSerpPage {
  const char* file;
  const char* count;                 // nullptr: the page shows no figure, the row keeps its count
  std::vector<std::string> related;  // UTF-8
  bool in_container = false;         // today's markup: the block is <div id="rs_new">
};

inline const std::vector<RealSerpPage>& real_serp_pages() {
  static const std::vector<RealSerpPage> pages = {
      {"baidu-2015-number.html",
       "100000000",
       {"serial number", "number 9", "id number", "numbers", "oracle number", "number one",
        "number是什么意思", "number缩写", "citizen id number"}},
      {"baidu-2015-a.html",
       "100000000",
       {"a站", "acfun", "a直播", "a篇片在线观看", "a pink", "b", "苍井优", "angelababy",
        "哆啦a梦"}},
      {"baidu-2015-german.html", "4710", {"ich gehoer nur mir", "ich gehor nur mir", "einfach"}},
      {"baidu-2018-09.html",
       "16",
       {"连云港恺骐食品有限公司", "连云港恺骐食品地址", "连云港恺骐", "连云港恺骐食品匡总",
        "连云港恺骐食品代理", "下载江西精准扶贫app", "开门,精准扶贫 什么梗", "2018国家精准扶贫政策",
        "精准扶贫app官方版下载"}},
      {"baidu-2019-03.html",
       "94",
       {"聩怎么读", "发聩", "聋发聩", "昏聩", "聩读音", "聩成语", "剻聩", "聋聩", "聩组词"}},
      {"baidu-2019-10.html",
       "32",
       {"聩的", "什么什么什么聩", "聩怎么", "啥啥发聩", "()()发聩", "耳聩目瞽",
        "振聋发聩的聩的意思", "聩咋读", "震耳发聩"}},
      {"baidu-2023-03.html",
       "100000000",
       {"免费ip 大全", "ip地址获取", "免费国内代理ip", "手机改ip地址软件", "可用的国外ip地址",
        "ip形象", "ip定位", "打造个人IP是什么意思", "国内免费ip地址", "免费的国外代理ip"},
       true},
      {"baidu-2024-05.html",
       nullptr,
       {"免费源代码网站", "python基本42个命令", "python与c++学哪个好", "python入门教程(非常详细)",
        "PYTHON编程", "scratch和python区别", "scratch编程免费下载", "python软件教程",
        "python免费版下载", "Python官网"},
       true},
  };
  return pages;
}

// The pages the service served instead of results, title exactly "百度安全验证".
inline const std::vector<const char*>& real_verification_pages() {
  static const std::vector<const char*> pages = {"baidu-2022-verify.html",
                                                 "baidu-2024-verify.html"};
  return pages;
}

}  // namespace vantorel::testing
