/*
 * Maps sector type numbers to catalogue names and back, builds the folder and file path of a
 * sector from them, and converts between instrument records, member cache codes and instrument
 * keys. Both name look-ups read one table that is filled on first use and only read afterwards.
 * The paths build on each other: the member file starts from the type's folder, which takes its
 * last part from the type's name. Cache codes put the code before the market, while the look-ups
 * they feed take the market first.
 */
#include "sector/sectortypes.h"

#include <QHash>

#include "basekit/markets.h"
#include "basekit/stockkey.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "market/stockmanager.h"
#include "records/marketmaps.h"
#include "runsite/appfolders.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

struct TypeTable
{
    QString names[kLastSectorType + 1];
    QHash<QString, int> byName;

    TypeTable()
    {
        // The position in this array is the type number, so an entry added or removed in the
        // middle renumbers the later types and moves their folders. The null slots 0, 1 and 19
        // keep an empty name and get no reverse entry here.
        static const char* const kNames[kLastSectorType + 1] = {
            nullptr, nullptr,
            "自定义指数板块", "我的", "D概念", "T概念", "T行业", "地域", "指数成分股板块",
            "申万一级行业板块(港股)", "申万一级行业板块", "申万二级行业板块", "申万三级行业板块",
            "证监会行业板块", "证监会二级行业板块", "其他", "申万二级行业板块(港股)",
            "申万三级行业板块(港股)", "WIND数据库", nullptr, "中金所指数", "ETF展示",
            "申万行业可转债", "证监会行业可转债", "系统", "沪深300申万行业", "中证500申万行业",
            "中证1000申万行业"};
        for (int i = 0; i <= kLastSectorType; ++i) {
            if (kNames[i]) {
                names[i] = QString::fromUtf8(kNames[i]);
                byName.insert(names[i], i);
            }
        }
        // The two places where the directions differ.
        byName.insert(QStringLiteral("星空图指数"), 19);
        // Must come after the loop, which has just inserted this name for 24; names[24] keeps it
        // for the forward direction.
        byName.remove(QStringLiteral("系统"));
        byName.insert(QStringLiteral("系统等权"), 24);
    }
};

const TypeTable& typeTable()
{
    // C++ initialises a local static once even when threads race here, and the table is const from
    // then on, so readers need no lock.
    static const TypeTable s_table;
    return s_table;
}

// The pieces of a text split at ".", empty pieces kept.
void splitFirstTwo(const std::string& text, std::string& first, std::string& second, bool& hasTwo)
{
    // Without a dot, first and second are left untouched and callers must use the whole text
    // instead.
    const size_t dot = text.find('.');
    hasTwo = dot != std::string::npos;
    if (!hasTwo)
        return;
    first = text.substr(0, dot);
    const size_t next = text.find('.', dot + 1);
    // Anything after a second dot is dropped: for "a.b.c" dot is 1 and next is 3, so the length is
    // 1 and second is "b".
    second = text.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
}

} // namespace

QString getSectorTypeName(int type)
{
    if (type < 0 || type > kLastSectorType)
        return QString();
    return typeTable().names[type];
}

int getSectorNameType(const QString& name)
{
    return typeTable().byName.value(name, 0);
}

QString getSectorTypePath(int type)
{
    QString path = getExternalDataDir() + QStringLiteral("/Sector");
    if (type < kFirstSectorType || type > kLastSectorType)
        return path;
    return path + QLatin1Char('/') + getSectorTypeName(type);
}

QString getSectorCacheFile(const QString& sectorName, int type)
{
    QString path;
    // The sector name becomes a file name, so it goes through the check rather than being appended
    // directly.
    if (!safeFilePath(getSectorTypePath(type), sectorName, QString(), path))
        return QString();
    return path;
}

std::string instrumentDetail2SectorCacheCode(const mwservice::CInstrumentDetailPtr& detail)
{
    if (!detail)
        return std::string();
    std::string code;
    code.reserve(detail->InstrumentID.size() + 1 + detail->ExchangeID.size());
    code += detail->InstrumentID;
    code += '.';
    code += detail->ExchangeID;
    return code;
}

mwservice::CInstrumentDetailPtr sectorCacheCode2InstrumentDetail(const std::string& code)
{
    std::string first;
    std::string second;
    bool hasTwo = false;
    splitFirstTwo(code, first, second, hasTwo);
    CStockManager* stocks = CStockManager::instance();
    if (!hasTwo)
        return stocks->getInstrumentDetail(ZB::sToQs(code));
    // The pieces are swapped on purpose: "600000.SH" splits into code and market, and this look-up
    // wants the market first.
    return stocks->getInstrumentDetail(second, first);
}

std::string sectorCacheCode2CodeKey(const std::string& code)
{
    std::string first;
    std::string second;
    bool hasTwo = false;
    splitFirstTwo(code, first, second, hasTwo);
    if (!hasTwo)
        return code;
    return utils::qvStockKey(second, first);
}

bool transDatastruct(mwservice::CInstrumentDetailPtr& instrument, CIndexDetail* index)
{
    if (!instrument || !index)
        return false;
    // The fields are overwritten in the record the pointer already refers to; no new record is
    // made.
    instrument->ExchangeID = "CD";
    instrument->InstrumentID = toUtf8(index->code);
    instrument->InstrumentName = toUtf8(index->name);
    return false;
}

bool isTryFutureOptionInstrument(const std::string& code)
{
    if (code.size() < 10)
        return false;
    if (isFutureOptionInstrument(code))
        return true;
    // Such codes can hold a C or P that marks no option: "SP m2409&m2501" would otherwise match on
    // the P of its prefix.
    if (code.find('&') != std::string::npos || code.find('(') != std::string::npos)
        return false;
    return code.find('C') != std::string::npos || code.find('P') != std::string::npos;
}

int swIndustryLevel(const std::string& name)
{
    // The length test also makes reading name[2] below valid.
    if (name.size() < 3 || name.compare(0, 2, "SW") != 0)
        return -1;
    switch (name[2]) {
    case '1':
        return 1;
    case '2':
        return 2;
    case '3':
        return 3;
    default:
        return -1;
    }
}

std::string stockTraderName2MarketName(const std::string& code)
{
    // Searches from the end, unlike splitFirstTwo, so with several dots only the last piece counts
    // as the market.
    const size_t dot = code.rfind('.');
    if (dot == std::string::npos)
        return code;
    const std::string market = code.substr(dot + 1);
    if (isStockMarket(market))
        return code;
    // The kept part includes the dot: in "rb2410.SHFE" dot is 6, so seven characters, "rb2410.",
    // stay in front of the converted market.
    return code.substr(0, dot + 1) + getMarketInKwpl(market);
}

} // namespace KQ
