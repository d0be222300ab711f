// Gives freed heap memory back to the system, so a long crawl does not hold on to the memory of
// pages long handled. Called at every working walk tick; it looks at the heap once in ten
// seconds at most and trims only when much is free.
#pragma once

namespace vantorel {

void trimmemory();

}  // namespace vantorel
