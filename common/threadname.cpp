/*
 * Sets and reads the calling thread's name through pthread calls.
 */
#include "common/threadname.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace utils {

void setThreadName(const std::string& name)
{
    // Linux refuses longer names outright instead of shortening them, so the cut comes first.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string currentThreadName()
{
    char buf[32] = {0};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0 && buf[0])
        return buf;
    return std::to_string(static_cast<long>(syscall(SYS_gettid)));
}

} // namespace utils
