// Which journal vantorel-cli crawl writes: the file --journal names (taken only when nothing
// of worth would be lost there), the file --resume names (only a regular file), or else a
// private file of the crawl's own in the program's state folder, which goes once the table is
// written and is named when it cannot be.
#pragma once

#include <optional>
#include <string>

namespace vantorel::cli {

// What is wrong with starting a new journal at `path`, if anything: a file there is taken only
// when it is empty or the journal of a crawl that completed (or, with `force`, of one that
// did not); nothing else is overwritten.
std::optional<std::string> refuse_new_journal(const std::string& path, bool force);

// What is wrong with going on from the journal at `path`, if anything.
std::optional<std::string> refuse_resumed_journal(const std::string& path);

// A private journal path for this process: in $XDG_STATE_HOME/vantorel, where nothing is yet.
std::string own_journal_path();

// Whether `path` is one of the private journals own_journal_path() gives.
bool is_own_journal(const std::string& path);

}  // namespace vantorel::cli
