#pragma once

namespace KQ {

/**
 * What a close-quote request (`CFormulaManager::requestClosedQuote`) asks
 * the quote data centre for: the latest snapshots (data kind 3000) or the
 * close records (data kind 1010). Every value other than 0 asks for closes.
 */
enum ESubscribeType
{
    ESubscribeType_Snapshot = 0,
    ESubscribeType_Close = 1,
};

} // namespace KQ
