#include "site/connection_roster.h"

namespace vantorel::site {

struct ConnectionRoster::Entry {
  int socket = -1;
  List* list = nullptr;  // idle_, sending_, or none while answered or being closed
  List::iterator place;
  bool closing = false;
};

ConnectionRoster::ConnectionRoster(std::size_t room_below) : room_below_(room_below) {}

ConnectionRoster::~ConnectionRoster() {
  for (Entry* entry : idle_) delete entry;
  for (Entry* entry : sending_) delete entry;
}

void ConnectionRoster::unlist(Entry* entry) {
  if (!entry->list) return;
  entry->list->erase(entry->place);
  entry->list = nullptr;
}

void ConnectionRoster::list_in(List& list, Entry* entry) {
  unlist(entry);
  if (entry->closing) return;
  entry->place = list.insert(list.end(), entry);
  entry->list = &list;
}

ConnectionRoster::Entry* ConnectionRoster::opened(int socket) {
  auto* entry = new Entry;
  entry->socket = socket;
  ++open_;
  list_in(sending_, entry);
  return entry;
}

// A first request keeps the place its connection took when it opened.
void ConnectionRoster::request_started(Entry* entry) {
  if (entry->list != &sending_) list_in(sending_, entry);
}

void ConnectionRoster::answering(Entry* entry) { unlist(entry); }

void ConnectionRoster::request_done(Entry* entry) { list_in(idle_, entry); }

void ConnectionRoster::closed(Entry* entry) {
  unlist(entry);
  --open_;
  if (entry->closing) --closing_;
  delete entry;
}

std::optional<int> ConnectionRoster::make_room(const Entry* newcomer) {
  if (open_ - closing_ <= room_below_) return std::nullopt;
  for (List* list : {&idle_, &sending_}) {
    for (Entry* entry : *list) {
      if (entry == newcomer) continue;
      unlist(entry);
      entry->closing = true;
      ++closing_;
      return entry->socket;
    }
  }
  return std::nullopt;
}

}  // namespace vantorel::site
