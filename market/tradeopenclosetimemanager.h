#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QTime>
#include <QVector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "market/timerecord.h"

namespace KQ {

class TradeOpenCloseTimeManagerTestAccess;

/**
 * The trading-session table: per product, the trading-time ranges of the
 * products that trade in a night session, read from "tradeTime.txt" in the
 * index configuration folder, and per market whether it counts as open.
 *
 * Reached through `utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance()`.
 * Until the host calls `init`, no product has a record and every market is
 * open.
 *
 * The file has one entry per line, fields separated by "|" and used exactly
 * as written (nothing trimmed, no case changed; a number that does not read
 * as one counts as 0):
 *
 *   1|market|product|value|start-end|start-end...      a product record
 *   1|WP|suffix:product|value|start-end...             a foreign product
 *   2|name|product,product...|open-close|open-close... a row of the engine's
 *                                                      night-session table
 *
 * Other kinds, and lines with fewer than two fields, are ignored; a range
 * field that is not two texts around one "-" is skipped. A later record with
 * the same market, suffix and product replaces the earlier one.
 *
 * Threads: the table takes no lock. Call every member on the GUI thread (or
 * from a manager called there); `init` must not run while another thread
 * looks products up.
 */
class QV_EXPORT CTradeOpenCloseTimeManager : public utils::CSingletonT<CTradeOpenCloseTimeManager>
{
public:
    CTradeOpenCloseTimeManager();
    ~CTradeOpenCloseTimeManager() override;

    /**
     * Reads "tradeTime.txt" (a missing or unreadable file reads as no lines),
     * stores its product records, hands its night-session rows to the
     * formula engine (`setNightOpenCloseTime`, also when there are none; the
     * formula manager is created when absent) and rebuilds the market flags:
     * every market of the exchange client is closed when `init` runs from
     * 08:00:00 to 08:59:00 by the application time service, open otherwise.
     * Records already stored stay unless the file replaces them.
     */
    void init();

    /**
     * The ranges and value of the instrument's product, for a market in
     * either notation ("SHFE" or "SF") and a code as the caller has it
     * ("rb2410"). False, with both outputs untouched, when the product has
     * no record.
     */
    bool getTradeTime(QString market, QString code, QVector<QPair<int, int>>& times, int& value);

    /** Whether the instrument's product has a record (a night session); the key of `getTradeTime`. */
    bool hasNightQuoter(const QString& market, const QString& code);

    /**
     * Whether the market counts as open: always for a market `init` did not
     * see; otherwise when its flag is set, or once the time of day (time
     * service) reaches the market's opening: 09:15 for "SH" and "SZ", 09:09
     * for "IF" and "CFFEX", 08:55 for every other text. The threshold goes by
     * the text as given.
     */
    bool isMarketOpen(QString market);

    /**
     * The latest trade time the host has seen. Only between 08:00 and 09:30
     * (exclusive) by the system clock does anything happen: a value that
     * differs from the last one clears every market flag, and the value is
     * kept. Outside that window the call is ignored.
     */
    void setLastestTradeTime(int value);

private:
    friend class TradeOpenCloseTimeManagerTestAccess;

    /** `setLastestTradeTime` at a given time of day. */
    void setLastestTradeTimeAt(int value, const QTime& now);
    /** The record key of an instrument as `getTradeTime` looks it up. */
    QString instrumentKey(const QString& market, const QString& code);
    QString makeTimeRecordKey(const QString& market, const QString& suffix, const QString& product);

    QMap<QString, TimeRecord> m_mapTimeRecord;
    QMap<QString, bool> m_mapMarketOpen;
    int m_nLastestTradeTime = 0;
};

} // namespace KQ
