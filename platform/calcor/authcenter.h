#pragma once

#include "common/singleton.h"

#include <mutex>
#include <set>
#include <string>

namespace se {

/**
 * The engine's rights centre, reached as
 * `utils::CSingletonT<se::CAuthCenter>::instance()`. Answers the markets the
 * logged-in user may see: the five domestic futures markets and the two
 * stock markets in the engine's notation ("DF", "GF", "IF", "SF", "SH",
 * "SZ", "ZF") until a host or test sets others. Thread-safe.
 */
class CAuthCenter : public utils::CSingletonT<CAuthCenter>
{
public:
    CAuthCenter();

    std::set<std::string> getAuthrisedMarkets() const;
    void setAuthrisedMarkets(const std::set<std::string>& markets);

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_markets;
};

} // namespace se
