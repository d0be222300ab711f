// Keeping the program's memory, which holds the sign-in password while it is used, to itself.
#pragma once

namespace vantorel {

// Makes the process undumpable: no core dump, and no other process of the user may attach to it
// or read its memory (/proc/PID/mem) without privilege. Called at the very start of main; true
// when it took effect.
bool make_undumpable();

}  // namespace vantorel
