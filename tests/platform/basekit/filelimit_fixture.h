#pragma once

#include <sys/resource.h>

#include <csignal>

namespace qvtest {

/**
 * Makes every write beyond `bytes` into any file of this process fail (EFBIG)
 * while it lives, even for root: the way to show that a failed write keeps
 * the old file. Each test runs in its own process under CTest.
 */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace qvtest
