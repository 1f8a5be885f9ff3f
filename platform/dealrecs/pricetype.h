#pragma once

namespace mwservice {

/**
 * Order price types of the trading records. Only the numbers are fixed (they
 * travel in strategy arguments and orders); other numbers (13, 15..26,
 * 30..41) belong to kinds this library never produces.
 */
enum EPriceType
{
    EPriceType_Ask5 = 0,
    EPriceType_Ask4 = 1,
    EPriceType_Ask3 = 2,
    EPriceType_Ask2 = 3,
    EPriceType_Ask1 = 4,
    EPriceType_Latest = 5,
    EPriceType_Bid1 = 6,
    EPriceType_Bid2 = 7,
    EPriceType_Bid3 = 8,
    EPriceType_Bid4 = 9,
    EPriceType_Bid5 = 10,
    EPriceType_Limit = 11,             // limit-up or limit-down price
    EPriceType_Resting = 12,           // resting-order price
    EPriceType_Counterparty = 14,
    EPriceType_MarketFakCancel = 27,   // market order, fill at once, cancel the rest
    EPriceType_MarketFokCancel = 28,   // market order, fill all at once or cancel
    EPriceType_MarketRestLimit = 29,   // market order, the rest becomes a limit order
    EPriceType_Best5CancelDecl = 42,   // best five levels, fill at once, cancel the rest (declaration)
    EPriceType_Best5LimitDecl = 43,    // best five levels, the rest becomes a limit order (declaration)
    EPriceType_CounterpartyBest = 44,  // counterparty's best price
    EPriceType_OwnBest = 45,           // own side's best price
    EPriceType_FakCancel = 46,         // fill at once, cancel the rest (order)
    EPriceType_Best5Cancel = 47,       // best five levels, fill at once, cancel the rest (order)
    EPriceType_FokCancel = 48,         // fill in full or cancel (order)
    EPriceType_StarAfterHours = 49,    // STAR-market after-hours fixed price
};

} // namespace mwservice
