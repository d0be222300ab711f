// Gives freed heap memory back to the system once per working walk tick, so a long crawl
// does not hold on to the memory of pages long handled.
#pragma once

namespace vantorel {

void trimmemory();

}  // namespace vantorel
