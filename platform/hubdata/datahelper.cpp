/*
 * Tells arbitrage codes by their characters or by a process-wide set of marked codes, which one
 * mutex guards.
 */
#include "hubdata/datahelper.h"

#include <mutex>
#include <set>

namespace mwservice {

namespace {

struct Marked
{
    std::mutex mutex;
    std::set<std::string> codes;
};

Marked& marked()
{
    // Never deleted, so the set stays usable while other static objects are being destroyed at
    // exit.
    static Marked* m = new Marked();
    return *m;
}

} // namespace

bool DataHelper::isArbitrage(const std::string& code)
{
    // Decided from the text alone, so such codes never take the lock.
    if (code.find('&') != std::string::npos || code.find(' ') != std::string::npos)
        return true;
    Marked& m = marked();
    std::lock_guard<std::mutex> lock(m.mutex);
    return !m.codes.empty() && m.codes.count(code) != 0;
}

void DataHelper::markArbitrage(const std::string& code)
{
    Marked& m = marked();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.codes.insert(code);
}

void DataHelper::clearMarkedArbitrage()
{
    Marked& m = marked();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.codes.clear();
}

} // namespace mwservice
