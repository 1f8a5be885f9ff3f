#pragma once

#include <boost/shared_ptr.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class QDataStream;

namespace quoter {

/** Marks a double quote field that holds no value (the largest finite double). */
constexpr double INVALID_DOUBLE = std::numeric_limits<double>::max();
/** Marks a 64-bit integer quote field that holds no value. */
constexpr int64_t INVALID_INT64 = std::numeric_limits<int64_t>::max();

/**
 * Whether a double quote field holds a usable value: not the missing marker
 * and, in absolute value, above 0.00001 (prices and volumes that small count
 * as absent).
 */
inline bool isValidValue(double value)
{
    return value != INVALID_DOUBLE && std::fabs(value) > 0.00001;
}
/** The same test for a 64-bit integer field (the volume fields). */
inline bool isValidValue(int64_t value)
{
    return value != INVALID_INT64 && std::fabs(static_cast<double>(value)) > 0.00001;
}

/** The kinds of quote record; `QuoterBase::kind` tells them apart. */
enum EQuoterKind
{
    EQuoterKind_AllData = 1,        // QuoterAllData, full snapshot
    EQuoterKind_DepthData = 2,      // QuoterDepthData, ten-level order book
    EQuoterKind_KLine = 3,          // KLineData, one bar
    EQuoterKind_Transaction = 4,    // TransactionData, one trade tick
    EQuoterKind_Order = 5,          // OrderData, one level-2 order tick
    EQuoterKind_QuoteAux = 6,       // QuoteAux, total buy/sell
    EQuoterKind_LevelThousand = 7,  // LevelThousandData, thousand-level book
    EQuoterKind_Divid = 8,          // DividData, one ex-rights record
};

/**
 * Base of every quote record. Records travel as `QuoterBasePtr` and callers
 * find the kind with `boost::dynamic_pointer_cast` (or `kind`). A freshly
 * constructed record marks every price and 64-bit volume as missing
 * (`INVALID_DOUBLE`, `INVALID_INT64`); times and 32-bit fields start at 0.
 *
 * `write` and `read` are the binary form used by `QuoterPersist`; `read`
 * leaves the stream in an error state on short or bad input and the caller
 * drops the record.
 */
class QuoterBase
{
public:
    virtual ~QuoterBase() = default;

    virtual EQuoterKind kind() const = 0;
    /** The record's time in epoch milliseconds. */
    virtual int64_t time() const = 0;
    /** A deep copy of the same kind. */
    virtual boost::shared_ptr<QuoterBase> clone() const = 0;

    virtual void write(QDataStream& out) const = 0;
    virtual void read(QDataStream& in) = 0;

    /** A new default record of that kind, or null for an unknown kind number. */
    static boost::shared_ptr<QuoterBase> create(int kind);
};

typedef boost::shared_ptr<QuoterBase> QuoterBasePtr;

} // namespace quoter
