#pragma once

#include <string>
#include <vector>

namespace se {

/**
 * A push-quote subscription: which rows the engine pushes. Fields in
 * declaration order: a leading flag `m_bEngineNotation` (with `m_mode` 1 the
 * subscriber wants codes in the engine's notation), the sector (a market or
 * sector name), the start tag, the mode, the sort direction (true ascending),
 * the markets and the codes. Plain value.
 *
 * `operator<` is a strict weak order over all seven fields (lexicographic in
 * declaration order), so two parameters are the same key exactly when every
 * field is equal; `operator==` agrees with it.
 */
struct PushQuoteParam
{
    bool m_bEngineNotation = false;
    std::string m_strSector;
    int m_startTag = 0;
    int m_mode = 0;
    bool m_ascOrDsc = false;
    std::vector<std::string> m_vecMarkets;
    std::vector<std::string> m_vecCodes;

    bool operator<(const PushQuoteParam& o) const;
    bool operator==(const PushQuoteParam& o) const;
    bool operator!=(const PushQuoteParam& o) const { return !(*this == o); }
};

} // namespace se
