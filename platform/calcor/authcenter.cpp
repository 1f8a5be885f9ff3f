/*
 * Keeps one set of market codes behind a mutex and hands out copies, so a caller's set survives
 * later changes.
 */
#include "calcor/authcenter.h"

namespace se {

CAuthCenter::CAuthCenter() : m_markets{"DF", "GF", "IF", "SF", "SH", "SZ", "ZF"} {}

std::set<std::string> CAuthCenter::getAuthrisedMarkets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_markets;
}

void CAuthCenter::setAuthrisedMarkets(const std::set<std::string>& markets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_markets = markets;
}

} // namespace se
