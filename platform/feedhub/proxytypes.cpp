/*
 * Maps markets to quote connection kinds through one process-wide table, guarded by one mutex.
 */
#include "feedhub/proxytypes.h"

#include <map>
#include <mutex>

namespace se {

namespace {
// Function-local statics are built on first use, so the table also works when it is called during
// the static initialization of another source file.
std::mutex& tableMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, EProxyType>& table()
{
    static std::map<std::string, EProxyType> t;
    return t;
}
} // namespace

bool isTradeProxyType(EProxyType type)
{
    return type >= EProxyType_Trade && type <= EProxyType_Max;
}

EProxyType getQuoteProxyType(const std::string& market)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(market);
    return it == table().end() ? EProxyType_Quote : it->second;
}

void setQuoteProxyType(const std::string& market, EProxyType type)
{
    std::lock_guard<std::mutex> lock(tableMutex());
    table()[market] = type;
}

void clearQuoteProxyTypes()
{
    std::lock_guard<std::mutex> lock(tableMutex());
    table().clear();
}

} // namespace se
