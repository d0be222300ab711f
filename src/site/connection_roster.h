// Which open connection to close when a new client needs room: first the one idle longest
// since its last answer (kept alive), then the one waiting longest for its request to arrive
// (since it opened, or since it began a request after an answer); never one whose request the
// site is answering. Kept on the connection thread only.
#pragma once

#include <cstddef>
#include <list>
#include <optional>

namespace vantorel::site {

class ConnectionRoster {
 public:
  // Room is made whenever more than `room_below` connections would stay open.
  explicit ConnectionRoster(std::size_t room_below);
  ConnectionRoster(const ConnectionRoster&) = delete;
  ConnectionRoster& operator=(const ConnectionRoster&) = delete;
  ~ConnectionRoster();

  struct Entry;

  // A new connection, waiting for its first request; `socket` is what make_room hands back.
  Entry* opened(int socket);
  void request_started(Entry* entry);  // its request begins to arrive
  void answering(Entry* entry);        // the site works on the answer
  void request_done(Entry* entry);     // idle again, the youngest idle one
  void closed(Entry* entry);

  // The socket to close so that the connections left open, less those already being closed,
  // stay within the bound; `newcomer` is never chosen. Nothing when there is room or no
  // connection may go. A chosen connection stays counted until closed() but is not chosen again.
  std::optional<int> make_room(const Entry* newcomer);

  std::size_t open() const { return open_; }

 private:
  using List = std::list<Entry*>;
  void unlist(Entry* entry);
  void list_in(List& list, Entry* entry);

  std::size_t room_below_;
  std::size_t open_ = 0;
  std::size_t closing_ = 0;
  List idle_;
  List sending_;
};

}  // namespace vantorel::site
