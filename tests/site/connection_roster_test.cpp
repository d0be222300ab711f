// Which connection makes room for a new client: the one idle longest, then the one sending
// its request longest; never one being answered, never the newcomer.
#include <gtest/gtest.h>

#include "site/connection_roster.h"

namespace vantorel::site {
namespace {

TEST(SiteConnectionRoster, IdleLongestGoFirstThenSendingLongestNeverAnswered) {
  ConnectionRoster roster(3);
  ConnectionRoster::Entry* a = roster.opened(1);
  ConnectionRoster::Entry* b = roster.opened(2);
  ConnectionRoster::Entry* c = roster.opened(3);
  EXPECT_EQ(roster.make_room(c), std::nullopt) << "three fit";

  // a asks and is answered: idle again, now the youngest; b sends slowly; c is being answered.
  roster.request_started(a);
  roster.answering(a);
  roster.request_done(a);
  roster.request_started(b);
  roster.request_started(c);
  roster.answering(c);

  ConnectionRoster::Entry* d = roster.opened(4);
  EXPECT_EQ(roster.make_room(d), 1) << "a, the only idle one but the newcomer";
  EXPECT_EQ(roster.make_room(d), std::nullopt) << "a is counted as gone";
  ConnectionRoster::Entry* e = roster.opened(5);
  EXPECT_EQ(roster.make_room(e), 4) << "d has been idle longer than e";
  ConnectionRoster::Entry* f = roster.opened(6);
  roster.request_started(e);
  EXPECT_EQ(roster.make_room(f), 2) << "no idle one left: b, sending longest";
  roster.request_started(f);
  ConnectionRoster::Entry* g = roster.opened(7);
  EXPECT_EQ(roster.make_room(g), 5) << "then e, sending longer than f";
  roster.answering(f);
  ConnectionRoster::Entry* h = roster.opened(8);
  roster.request_started(g);
  roster.answering(g);
  EXPECT_EQ(roster.make_room(h), std::nullopt) << "c, f and g are being answered";
  EXPECT_EQ(roster.open(), 8u);

  // The ones closed to make room end, and so does one that was answered.
  roster.closed(a);
  roster.closed(b);
  roster.closed(d);
  roster.closed(e);
  roster.closed(c);
  EXPECT_EQ(roster.open(), 3u);
  ConnectionRoster::Entry* i = roster.opened(9);
  EXPECT_EQ(roster.make_room(i), 8) << "f, g, h and i: h is idle";
  roster.closed(h);
  roster.closed(i);
  roster.closed(f);
  roster.closed(g);
  EXPECT_EQ(roster.open(), 0u);
}

}  // namespace
}  // namespace vantorel::site
