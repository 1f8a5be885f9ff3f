#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tickbase/klinedata.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/quoterdepthdata.h"
#include "tickbase/transactiondata.h"
#include "tickbase/tsmrequest.h"

namespace KQ {

/**
 * Quote records as one-line texts, conversions between record kinds, K-line
 * selection for a request and its field table, and small helpers. Stateless
 * (the field-code table is built once, thread-safely); every function may
 * run on any thread at once. Numbers are written and read independently of
 * the process locale.
 *
 * Line form: fields joined by "|" (none at either end). Doubles in fixed
 * notation with three decimals ("12.500"), integers in full decimal, and a
 * missing value (quoter::INVALID_DOUBLE, quoter::INVALID_INT64) as "EOF".
 *
 * Snapshot line, 35 fields: market, code, time, last price, amount, P1-P5,
 * P6, previous close, ask prices 1-5, bid prices 1-5, I1, I2, ask volumes
 * 1-5, bid volumes 1-5, volume.
 * Order-book line, 55 fields: market, code, time, last price, amount,
 * P1-P6, previous close, ask prices 1-10, bid prices 1-10, I1, I2, ask
 * volumes 1-10, bid volumes 1-10, volume. (N1 is in neither line.)
 *
 * Reading, with the quirks that stored lines rely on:
 * - "EOF" reads back as INVALID_DOUBLE for doubles but as 2147483647 for
 *   every integer field, the volume included, so a missing volume written
 *   again becomes "2147483647";
 * - integer fields other than time and volume are read by the atoi rule,
 *   keeping 32 bits only (3000000000 reads as -1294967296);
 * - doubles are read by the atof rule, a field without a number as 0;
 * - the time and the volume must be whole 64-bit integers: anything else
 *   throws boost::bad_lexical_cast ("bad lexical cast: source type value
 *   could not be interpreted as target") and the record is dropped.
 */

/**
 * The snapshot line of `data` under `market` and `code` (not checked for
 * "|"). The time is always written as a number. An empty text for a null
 * record.
 */
std::string quoterAllDataToLine(const quoter::QuoterAllDataPtr& data, std::string market, std::string code);

/**
 * A new snapshot read from a snapshot line; `market` and `code` receive
 * fields 1 and 2. A line with no "|" after its first character, or with
 * fewer than 35 fields (logged), gives a default record and leaves `market`
 * and `code` as they were. Fields past the 35th are ignored. Throws as
 * described above for a bad time or volume.
 */
quoter::QuoterAllDataPtr parseQuoterAllDataLine(const std::string& line, std::string& market, std::string& code);

/** The order-book line of `data`; an empty text for a null record. I1 and I2 are never "EOF". */
std::string quoterDepthDataToLine(const quoter::QuoterDepthDataPtr& data, std::string market, std::string code);

/** As `parseQuoterAllDataLine`, for order-book lines of 55 fields. */
quoter::QuoterDepthDataPtr parseQuoterDepthDataLine(const std::string& line, std::string& market,
                                                    std::string& code);

/**
 * A new snapshot holding the order book's time, prices, amount, volume, I1,
 * N1, I2 (32-bit values widened with their sign), P1-P6, previous close and
 * levels 1 to 5 of the book (levels 6 to 10 are dropped). Null for null.
 */
quoter::QuoterAllDataPtr depthDataToQuoterAllData(const quoter::QuoterDepthDataPtr& data);

/**
 * A new snapshot from a trade tick: time, last price = price, volume, and
 * P3, P4, P5 (open, high, low) = price; the rest as a new record. Null for null.
 */
quoter::QuoterAllDataPtr tickToQuoterAllData(const quoter::TransactionDataPtr& tick);

/** A new K-line from a trade tick: time, all four prices = price, volume, N1 = 0. Null for null. */
quoter::KLineDataPtr tickToKLineData(const quoter::TransactionDataPtr& tick);

/**
 * The K-lines (non-null, ascending by time) whose time lies in [start,
 * end] of the request, the newest `m_nCount` of them when there are more
 * (the count compared as unsigned: a negative count sets no limit, 0 leaves
 * none). The result shares the records with `kLines`.
 */
std::vector<quoter::KLineDataPtr> selectKLinesInRange(const std::vector<quoter::KLineDataPtr>& kLines,
                                                      const quoter::TSMRequest& request);

/**
 * The field table of the selected K-lines: their times, and per requested
 * field, in request order, one cell per K-line. Field codes: "0"-"3" open,
 * high, low, close; "5" volume; "6" X1; "7" N2; "a" X2; "b" X3. Integers
 * are turned into doubles as they are, so a missing volume or N2 becomes
 * 9223372036854775807.0, not a missing cell. Any other code ("4", "8",
 * "c", ...) gives default cells (missing values).
 */
quoter::FieldTable kLinesToFieldTable(const std::vector<quoter::KLineDataPtr>& kLines,
                                      const quoter::TSMRequest& request);

/** "0"->"8", "1"->"9", "2"->"a", "3"->"0", "4"->"c", "5"->"1", "6"->"2"; any other code unchanged. */
std::string translateFieldCode(const std::string& code);

/**
 * Writes `value` with three decimals ("-0.500", "3.000") into `out`, which
 * holds `capacity` characters, cut to fit and always zero-terminated when
 * `capacity` is above 0. Returns the number of characters written, the zero
 * not counted (0 for a capacity of 0).
 */
int formatDouble3(double value, size_t capacity, char* out);

/**
 * The SHA-1 digest of `text` as 40 lower-case hexadecimal digits; an empty
 * text gives an empty text, and a text of exactly 40 characters is taken as
 * a digest already and returned unchanged.
 */
std::string sha1HexDigest(const std::string& text);

/** 2, 3, 4 or 5. */
bool isInTwoToFive(int code);
/** 1, 4 or 5. */
bool isOneFourOrFive(int code);

} // namespace KQ
