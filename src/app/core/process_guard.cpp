#include "app/core/process_guard.h"

#include <sys/prctl.h>

namespace vantorel {

bool make_undumpable() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace vantorel
