/*
 * Turns the lines of the trading-session file into a lookup of night-session products and keeps an
 * open flag per market. Loading and lookups meet in one text key of market, suffix and product, so
 * an instrument's market and code are first brought into the file's notation and the code is cut
 * down to its product. Rows of kind 2 are not kept here but go to the formula engine. Whether a
 * market is open follows from its flag or from the time of day; a changed trade time early in the
 * morning clears the flags, which leaves the clock to decide.
 */
#include "market/tradeopenclosetimemanager.h"

#include <QDateTime>
#include <QDir>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

#include "calcor/formuladispatch.h"
#include "codehelp/filehelpers.h"
#include "formula/formulamanager.h"
#include "records/marketmaps.h"
#include "mktinfo/exchangeclient.h"
#include "rpcdefs/rpcopenclosetimedata.h"
#include "runsite/appfolders.h"
#include "runsite/timeservice.h"
#include "strkit/strconv.h"
#include "common/textutil.h"

namespace KQ {

namespace {

const char* const kFileName = "tradeTime.txt";

/** A base-10 integer; 0 for text that is not one. */
int toInt(const QString& text)
{
    bool ok = false;
    // Base 10 is fixed, so a leading zero does not mean octal: "0230" gives 230.
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

/** Domestic product: the code before its first digit, upper-cased. */
QString getCodePrefix(const QString& code)
{
    // "rb2410" stops at n = 2 and gives "RB". A code without digits is taken whole, and one that
    // starts with a digit gives an empty product.
    int n = 0;
    while (n < code.size() && !isAsciiDigit(code.at(n)))
        ++n;
    return code.left(n).toUpper();
}

/**
 * Foreign product and suffix: before the dot without trailing digits and
 * without a "main" ending (a head of exactly "main" stays), after the dot.
 * Both stay empty for a code without a dot.
 */
void splitForeignCode(const QString& code, QString& suffix, QString& product)
{
    const int dot = code.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return;
    // Digits go before the "main" ending, so the head "CL12" becomes "CL", and so does "CLmain".
    // Case is kept, unlike for domestic products.
    QString head = code.left(dot);
    while (!head.isEmpty() && isAsciiDigit(head.at(head.size() - 1)))
        head.chop(1);
    if (head.size() > 4 && head.endsWith(QLatin1String("main")))
        head.chop(4);
    product = head;
    suffix = code.mid(dot + 1);
}

bool inWindow(const QTime& t, const QTime& from, const QTime& to)
{
    return t >= from && t <= to;
}

} // namespace

CTradeOpenCloseTimeManager::CTradeOpenCloseTimeManager() = default;

CTradeOpenCloseTimeManager::~CTradeOpenCloseTimeManager() = default;

QString CTradeOpenCloseTimeManager::makeTimeRecordKey(const QString& market, const QString& suffix,
                                                      const QString& product)
{
    // The three-argument arg replaces all places in one pass, so a percent sign inside a value is
    // not taken for a place marker. Domestic products have an empty suffix, as in "SF||RB".
    return QStringLiteral("%1|%2|%3").arg(market, suffix, product);
}

void CTradeOpenCloseTimeManager::init()
{
    const QString path = getIndexConfigDir() + QDir::separator() + QLatin1String(kFileName);
    QStringList lines;
    QReadFile(path, lines, false);

    std::vector<se::RPCOpenCloseTimeData> nightRows;
    for (const QString& line : lines) {
        // Empty parts are kept because fields are read by position: in "1|SF|RB||2100-2300" the
        // value is empty and counts as 0, and the range is still field 4.
        const QStringList fields = line.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (fields.size() < 2)
            continue;
        const int kind = toInt(fields.at(0));
        if (kind == 1) {
            TimeRecord record;
            record.market = fields.at(1);
            if (fields.size() > 2) {
                const QString& product = fields.at(2);
                if (product.contains(QLatin1Char(':'))) {
                    const QStringList parts = product.split(QLatin1Char(':'), Qt::KeepEmptyParts);
                    record.codeSuffix = parts.at(0);
                    record.product = parts.at(1);
                } else {
                    record.product = product;
                }
            }
            if (fields.size() > 3)
                record.value = toInt(fields.at(3));
            for (int i = 4; i < fields.size(); ++i) {
                const QStringList range = fields.at(i).split(QLatin1Char('-'), Qt::KeepEmptyParts);
                if (range.size() == 2)
                    record.times.append(qMakePair(toInt(range.at(0)), toInt(range.at(1))));
            }
            // Lookups upper-case a domestic product, so its record is found only when the file
            // spells it in upper case.
            m_mapTimeRecord.insert(makeTimeRecordKey(record.market, record.codeSuffix, record.product), record);
        } else if (kind == 2) {
            se::RPCOpenCloseTimeData row;
            row.m_strName = toUtf8(fields.at(1));
            if (fields.size() > 2) {
                for (const QString& product : fields.at(2).split(QLatin1Char(','), Qt::KeepEmptyParts))
                    row.m_vecProducts.push_back(toUtf8(product));
            }
            // Here the ranges start at field 3, as kind 2 has no value field, and their ends stay
            // text.
            for (int i = 3; i < fields.size(); ++i) {
                const QStringList range = fields.at(i).split(QLatin1Char('-'), Qt::KeepEmptyParts);
                if (range.size() == 2)
                    row.m_vecTimes.emplace_back(toUtf8(range.at(0)), toUtf8(range.at(1)));
            }
            nightRows.push_back(row);
        }
    }

    utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch()->setNightOpenCloseTime(nightRows);

    m_mapMarketOpen.clear();
    const std::set<std::string> markets = utils::CManualSingletonT<CExchangeClient>::instance()->getMarkets();
    for (const std::string& name : markets) {
        const QTime now = getTimeService()->currentDateTime().time();
        const QString key = ZB::sToQs(getMarketInKwpl(name));
        // Both ends of the window count: 08:30 stores false, 09:00 stores true. The key is the
        // mapped market code, which isMarketOpen must build the same way.
        m_mapMarketOpen.insert(key, !inWindow(now, QTime(8, 0, 0, 0), QTime(8, 59, 0, 0)));
    }
}

QString CTradeOpenCloseTimeManager::instrumentKey(const QString& market, const QString& code)
{
    // The market is mapped first because the code conversion and the choice of the foreign split
    // both depend on the result.
    const std::string mapped = getMarketInKwpl(toUtf8(market));
    const QString kwplCode =
        ZB::sToQs(utils::CSingletonT<CFormulaManager>::instance()->getStockCodeInKwpl(mapped, toUtf8(code)));
    QString suffix;
    QString product;
    if (mapped == "WP")
        splitForeignCode(kwplCode, suffix, product);
    else
        product = getCodePrefix(kwplCode);
    return makeTimeRecordKey(ZB::sToQs(mapped), suffix, product);
}

bool CTradeOpenCloseTimeManager::getTradeTime(QString market, QString code, QVector<QPair<int, int>>& times,
                                              int& value)
{
    auto it = m_mapTimeRecord.constFind(instrumentKey(market, code));
    if (it == m_mapTimeRecord.constEnd())
        return false;
    times = it->times;
    value = it->value;
    return true;
}

bool CTradeOpenCloseTimeManager::hasNightQuoter(const QString& market, const QString& code)
{
    return m_mapTimeRecord.contains(instrumentKey(market, code));
}

bool CTradeOpenCloseTimeManager::isMarketOpen(QString market)
{
    const QTime now = getTimeService()->currentDateTime().time();
    int hour = 8;
    int minute = 55;
    if (market == QLatin1String("SH") || market == QLatin1String("SZ")) {
        hour = 9;
        minute = 15;
    } else if (market == QLatin1String("IF") || market == QLatin1String("CFFEX")) {
        hour = 9;
        minute = 9;
    }
    // For "SH", 09:10 fails on the minute and 10:05 passes on the hour alone. After midnight this
    // is false again until the threshold, so only the flag can then make the market open.
    const bool reached = now.hour() > hour || (now.hour() == hour && now.minute() >= minute);

    auto it = m_mapMarketOpen.constFind(ZB::sToQs(getMarketInKwpl(toUtf8(market))));
    if (it == m_mapMarketOpen.constEnd())
        return true;
    return it.value() || reached;
}

void CTradeOpenCloseTimeManager::setLastestTradeTime(int value)
{
    // Note: the system clock, not the time service, as the host expects of
    // this call.
    setLastestTradeTimeAt(value, QDateTime::currentDateTime().time());
}

void CTradeOpenCloseTimeManager::setLastestTradeTimeAt(int value, const QTime& now)
{
    if (!(now > QTime(8, 0, 0, 0) && now < QTime(9, 30, 0, 0)))
        return;
    // The stored value starts at 0, so a first call with 0 clears nothing. Within this class only
    // init sets flags to true again.
    if (value != m_nLastestTradeTime) {
        for (auto it = m_mapMarketOpen.begin(); it != m_mapMarketOpen.end(); ++it)
            it.value() = false;
    }
    m_nLastestTradeTime = value;
}

} // namespace KQ
