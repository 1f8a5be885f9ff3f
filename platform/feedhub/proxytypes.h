#pragma once

#include "rpcdefs/enginetypes.h"

#include <string>

namespace se {

/** Whether a proxy kind is a trading connection (kinds 11 to 20). */
bool isTradeProxyType(EProxyType type);

/**
 * The quote connection kind that serves a market: `EProxyType_Quote` (0)
 * for every market unless a test or host set another with
 * `setQuoteProxyType`. Thread-safe.
 */
EProxyType getQuoteProxyType(const std::string& market);

/** Sets the kind `getQuoteProxyType` answers for a market; `clearQuoteProxyTypes` forgets all. */
void setQuoteProxyType(const std::string& market, EProxyType type);
void clearQuoteProxyTypes();

} // namespace se
