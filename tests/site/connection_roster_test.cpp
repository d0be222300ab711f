// Which connection makes room for a new client: the one idle longest since its last answer,
// then the one waiting longest for its request; never one being answered, never the newcomer.
#include <gtest/gtest.h>

#include "site/connection_roster.h"

namespace vantorel::site {
namespace {

TEST(SiteConnectionRoster, IdleLongestGoFirstThenWaitingLongestNeverAnswered) {
  ConnectionRoster roster(3);
  ConnectionRoster::Entry* a = roster.opened(1);
  ConnectionRoster::Entry* b = roster.opened(2);
  ConnectionRoster::Entry* c = roster.opened(3);
  EXPECT_EQ(roster.make_room(c), std::nullopt) << "three fit";

  // a is answered and kept alive; b sends its request slowly; c is being answered.
  roster.request_started(a);
  roster.answering(a);
  roster.request_done(a);
  roster.request_started(b);
  roster.request_started(c);
  roster.answering(c);

  ConnectionRoster::Entry* d = roster.opened(4);
  EXPECT_EQ(roster.make_room(d), 1) << "a, idle, before b, which has waited longer";
  EXPECT_EQ(roster.make_room(d), std::nullopt) << "a is counted as gone";
  ConnectionRoster::Entry* e = roster.opened(5);
  EXPECT_EQ(roster.make_room(e), 2) << "none idle: b, waiting since it opened, before d";
  roster.request_started(d);
  roster.answering(d);
  roster.request_done(d);
  ConnectionRoster::Entry* f = roster.opened(6);
  EXPECT_EQ(roster.make_room(f), 4) << "d, idle again";
  ConnectionRoster::Entry* g = roster.opened(7);
  EXPECT_EQ(roster.make_room(g), 5) << "e, opened before f";
  roster.request_started(f);
  roster.answering(f);
  roster.request_started(g);
  roster.answering(g);
  ConnectionRoster::Entry* h = roster.opened(8);
  EXPECT_EQ(roster.make_room(h), std::nullopt) << "c, f and g are being answered";
  EXPECT_EQ(roster.open(), 8u);

  // The ones closed to make room end, and so does one that was answered.
  for (ConnectionRoster::Entry* gone : {a, b, d, e, c}) roster.closed(gone);
  EXPECT_EQ(roster.open(), 3u);
  ConnectionRoster::Entry* i = roster.opened(9);
  EXPECT_EQ(roster.make_room(i), 8) << "h, still waiting for its request";
  roster.request_done(f);
  ConnectionRoster::Entry* j = roster.opened(10);
  EXPECT_EQ(roster.make_room(j), 6) << "f, idle, before i, which waits";
  for (ConnectionRoster::Entry* gone : {h, i, f, g, j}) roster.closed(gone);
  EXPECT_EQ(roster.open(), 0u);
}

}  // namespace
}  // namespace vantorel::site
