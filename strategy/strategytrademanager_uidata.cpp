/*
 * Flattens one strategy record into key and text pairs, which a formula run merges into its
 * arguments. The panel's arguments go in first and the record's own account and code after them,
 * so on equal keys the record wins over the panel.
 */
#include "strategy/strategytrademanager.h"

#include "catalog/fromulaexpanddata.h"
#include "market/stockmanager.h"
#include "strategy/gridfields_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// A type that is not listed gives an empty text: 3 becomes CREDIT, while 4 still produces an
// accountType entry, with nothing in it.
QString accountTypeText(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("FUTURE");
    case 2:
        return QStringLiteral("STOCK");
    case 3:
        return QStringLiteral("CREDIT");
    case 6:
        return QStringLiteral("STOCK_OPTION");
    case 7:
        return QStringLiteral("HUGANGTONG");
    case 11:
        return QStringLiteral("SHENGANGTONG");
    default:
        return QString();
    }
}

bool isGridKind(const QString& name)
{
    return name == QStringLiteral("网格策略") || name == QString::fromUtf8(GRID_KIND_OPTION) ||
           name == QStringLiteral("比例网格");
}

} // namespace

void CStrategyTradeManager::genStrategyUiData(QMap<QString, QString>& out, const StrategyPtr& strategy)
{
    if (!strategy)
        return;
    if (strategy->m_pExpandData)
        strategy->m_pExpandData->getArgvsParam(out);
    out[QStringLiteral("account")] = strategy->m_qsAccount;
    out[QStringLiteral("accountType")] = accountTypeText(strategy->m_nAccountType);
    if (!isGridKind(strategy->m_qsName))
        return;
    out[QStringLiteral("code")] = strategy->m_qsStock;
    const mwservice::CInstrumentDetailPtr instrument =
        utils::CSingletonT<CStockManager>::instance()->getInstrumentDetail(strategy->m_qsStock);
    // The option grid replaces the stock key by exchange and instrument id joined without a
    // separator ("AB" and "123" give "AB123"). When the instrument is unknown, the stock key
    // stays.
    if (instrument && strategy->m_qsName == QString::fromUtf8(GRID_KIND_OPTION))
        out[QStringLiteral("code")] = ZB::sToQs(instrument->ExchangeID) + ZB::sToQs(instrument->InstrumentID);
    const int precision = gridfields::pricePrecision(strategy->m_qsStock);
    if (!strategy->m_pExpandData)
        return;
    gridfields::putTexts(*strategy->m_pExpandData, precision, true, out);
}

} // namespace KQ
