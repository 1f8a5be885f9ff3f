// The "sectors" step: the host installs a small instrument list, builds the
// sector tree from it (the system catalogue of the authorised markets and
// both classifications), prints the tree with the size of each member list,
// then files two shares in a sector of its own and saves the member file.
#include <QFile>

#include <string>
#include <vector>

#include "calcor/authcenter.h"
#include "demo/demostep.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "sector/sectormanager.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;

Ptr record(const char* market, const char* code, const char* name)
{
    Ptr r(new mwservice::CInstrumentDetail(market, code, name));
    r->ExchangeInstrumentID = r->InstrumentID;
    return r;
}

std::vector<Ptr> demoInstruments()
{
    std::vector<Ptr> list{record("SH", "600000", "浦发银行"), record("SH", "600036", "招商银行"),
                          record("SH", "688981", "中芯国际"), record("SH", "510300", "沪深300ETF"),
                          record("SH", "000300", "沪深300"),   record("SZ", "000001", "平安银行"),
                          record("SZ", "300750", "宁德时代"),   record("SZ", "159915", "创业板ETF"),
                          record("SF", "rb2410", "螺纹2410"),   record("SF", "rb00", "螺纹连续"),
                          record("IF", "IF2409", "沪深300股指2409"), record("BKZS", "880001", "SW1银行")};
    list[9]->ProductID = "rb";
    return list;
}

void printTree(demo::DemoContext& ctx, KQ::CSectorManager* sectors, const KQ::CSectorDetail* node, int depth)
{
    for (const KQ::CSectorDetail* child : node->getChilds()) {
        const int members = sectors->getStockSizeBySector(child->sectorName());
        QString line = QString(depth * 2, QLatin1Char(' ')) + child->sectorName();
        if (child->sectorType() >= 2)
            line += QStringLiteral(" [%1]").arg(members);
        // Folders always; sectors only when they have members, to keep it short.
        if (child->sectorType() < 2 || members > 0)
            ctx.line(line);
        printTree(ctx, sectors, child, depth + 1);
    }
}

bool runSectors(demo::DemoContext& ctx)
{
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    const std::vector<Ptr> instruments = demoInstruments();
    boost::shared_ptr<mwservice::DataCenter> dataCenter(new mwservice::DataCenter);
    dataCenter->addInstruments(instruments);
    KQ::CStockManager::instance()->initInstrumentsToDataCenter(dataCenter);
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->addInstruments(instruments);
    utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SH", "SZ", "IF", "BKZS"});
    ctx.line(QStringLiteral("installed %1 instruments; markets SH SZ IF BKZS").arg(instruments.size()));

    KQ::CSectorManager* sectors = KQ::CSectorManager::instance();
    sectors->init();
    if (!sectors->isInited()) {
        ctx.line(QStringLiteral("error: the sector tree was not built"));
        return false;
    }
    printTree(ctx, sectors, sectors->getRootSector(), 0);

    KQ::CSectorDetail* banks = sectors->addSector(sectors->getUserSector(), QStringLiteral("银行股"), 2, 2, 3);
    sectors->addStockToSector(banks, QStringLiteral("SH600000"));
    sectors->addStockToSector(banks, QStringLiteral("SZ000001"));
    QList<Ptr> members;
    sectors->getSectorStockList(QStringLiteral("银行股"), members);
    QStringList keys;
    for (const Ptr& member : members)
        keys << QString::fromStdString(member->ExchangeID + member->InstrumentID);
    ctx.line(QStringLiteral("my sector 银行股: %1").arg(keys.join(QLatin1Char(' '))));

    QStringList sectorsOfShare;
    for (const KQ::CSectorDetail* node : sectors->getStockSectorList(QStringLiteral("SH600000")))
        sectorsOfShare << node->sectorName();
    ctx.line(QStringLiteral("SH600000 is listed in: %1").arg(sectorsOfShare.join(QLatin1Char(' '))));

    sectors->saveSettings();
    const QString file = KQ::getSectorCacheFile(QStringLiteral("银行股"), 3);
    QFile saved(file);
    if (!saved.open(QIODevice::ReadOnly)) {
        ctx.line(QStringLiteral("error: the member file %1 was not written").arg(file));
        return false;
    }
    ctx.line(QStringLiteral("member file: %1").arg(QString::fromUtf8(saved.readAll())));

    KQ::CSectorManager::release();
    return true;
}

} // namespace

QV_DEMO_STEP("sectors", 50, "builds the sector tree from an instrument list and edits a sector of the user's",
             runSectors);
