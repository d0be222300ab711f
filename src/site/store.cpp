#include "site/store.h"

#include "site/schema.h"

namespace vantorel::site {

Store::Store(const std::string& path) : db_(path) { migrate(db_); }

}  // namespace vantorel::site
