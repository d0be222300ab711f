// The database schema: a version table and the migrations that bring any older database up to
// the current version, each in its own transaction.
#pragma once

#include "site/sqlite_db.h"

namespace vantorel::site {

// The version that the migrations of this build reach.
int current_schema_version();

// The version recorded in the database (0 for a new, empty one).
int schema_version(Database& db);

// Applies every migration above the database's version. Throws when the database was written
// by a newer build (its version is above the current one).
void migrate(Database& db);

}  // namespace vantorel::site
