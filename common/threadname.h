#pragma once

#include <string>

namespace utils {

/** Names the calling thread (shown by debuggers; at most 15 bytes are kept). */
void setThreadName(const std::string& name);

/** The calling thread's name, or its numeric id when it has none. */
std::string currentThreadName();

} // namespace utils
