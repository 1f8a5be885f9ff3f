// The "sectors" step: the host installs a small instrument list and places
// another terminal's sector exports (an industry table and a block folder)
// in the configuration folder, builds the sector tree (the system catalogue
// of the authorised markets, the vendor sectors and both classifications),
// prints the tree with the size of each member list, files two shares in a
// sector of its own, writes the user's sectors into a settings element and
// saves the member files; last it downloads the SW industry classification
// from a stand-in quote server and prints how many industries came.
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

#include "calcor/authcenter.h"
#include "demo/demostep.h"
#include "demo/samples.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/sectormanager.h"
#include "feedhub/proxyconns.h"
#include "wirecall/rpcclientdriver.h"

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
    // Index 9 is rb00, the tenth entry; inserting a record before it would put the product id on
    // another instrument.
    list[9]->ProductID = "rb";
    return list;
}

// Creates the parent folder first, since opening a file for writing does not do so. An existing
// file is replaced, and a short write counts as failure.
bool writeSample(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/** An industry table of 同花顺 and a block folder of 大智慧, as those programs export them. */
bool writeVendorSamples()
{
    const QString folder = KQ::getConfigDir() + QStringLiteral("/additionalSectors");
    // Rows end in CRLF and the text is UTF-8. The row of 000001.SZ has two industries, split by a
    // semicolon; the hyphen splits the levels of one industry.
    const QByteArray table = QStringLiteral("代码,名称,所属行业\r\n"
                                            "600000.SH,浦发银行,银行-股份制银行\r\n"
                                            "600036.SH,招商银行,银行-股份制银行\r\n"
                                            "000001.SZ,平安银行,银行-股份制银行;金融科技\r\n"
                                            "300750.SZ,宁德时代,电力设备-电池\r\n")
                                 .toUtf8();
    // The length is given because the constructor would otherwise stop at the first zero byte and
    // yield an empty array.
    QByteArray blk("\0\0\0\0", 4);
    for (const char* key : {"SZ300750", "SH688981"}) {
        QByteArray record(key);
        // Pads the key with zero bytes to 12: SZ300750 has 8 characters and gets 4 more. Two
        // records after the 4-byte head make 28 bytes.
        record.append(QByteArray(12 - record.size(), '\0'));
        blk += record;
    }
    return writeSample(folder + QStringLiteral("/同花顺行业.csv"), table)
        && writeSample(folder + QStringLiteral("/block/BLOCK.DEF"), QStringLiteral("[大智慧概念]\n半导体\n").toUtf8())
        && writeSample(folder + QStringLiteral("/block/半导体.BLK"), blk);
}

// Walks the tree depth first and prints each child below its parent, two spaces further in per
// level. The node passed in is not printed, so the root itself does not appear.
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
        // Done even when the child's own line was left out, so filled sectors below an empty one
        // still show, indented by their true depth.
        printTree(ctx, sectors, child, depth + 1);
    }
}

// Instruments, markets and vendor files have to be in place before the sector manager is
// initialised, and loadSettings runs before the tree is checked and printed. The edits, both saves
// and the download then work on that same manager.
bool runSectors(demo::DemoContext& ctx)
{
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    const std::vector<Ptr> instruments = demoInstruments();
    boost::shared_ptr<mwservice::DataCenter> dataCenter(new mwservice::DataCenter);
    dataCenter->addInstruments(instruments);
    KQ::CStockManager::instance()->initInstrumentsToDataCenter(dataCenter);
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->addInstruments(instruments);
    // The two SF contracts are installed but SF is not among the authorised markets, so the tree
    // is built with instruments outside them.
    utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SH", "SZ", "IF", "BKZS"});
    ctx.line(QStringLiteral("installed %1 instruments; markets SH SZ IF BKZS").arg(instruments.size()));

    if (!writeVendorSamples()) {
        ctx.line(QStringLiteral("error: cannot write the sample vendor exports"));
        return false;
    }
    // The sector archive a download leaves in the external-data folder, unpacked by init.
    const QString sectorArchive = KQ::getExternalDataDir() + QStringLiteral("/Sector.zip");
    QDir().mkpath(KQ::getExternalDataDir());
    // QFile::copy does not overwrite, so an archive left by an earlier run has to go first.
    QFile::remove(sectorArchive);
    QFile::copy(demo::samplePath(QStringLiteral("Sector.zip")), sectorArchive);
    KQ::CSectorManager* sectors = KQ::CSectorManager::instance();
    sectors->init();
    // An archive that is gone after init() is taken as unpacked; the member count beside it shows
    // whether its content arrived.
    ctx.line(QStringLiteral("Sector.zip unpacked: %1; 锂电池 holds %2 member(s)")
                 .arg(QFile::exists(sectorArchive) ? QStringLiteral("no") : QStringLiteral("yes"))
                 .arg(sectors->getStockSizeBySector(QStringLiteral("锂电池"))));
    QDomDocument settings;
    QDomElement settingsRoot = settings.createElement(QStringLiteral("Settings"));
    settings.appendChild(settingsRoot);
    sectors->loadSettings(settingsRoot);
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

    // The element is attached before it is filled, so the printed document contains it. An indent
    // of -1 keeps that text free of added line breaks.
    QDomElement custom = settings.createElement(QStringLiteral("CustomSector"));
    settingsRoot.appendChild(custom);
    sectors->saveSettings(custom, settings);
    ctx.line(QStringLiteral("settings: %1").arg(settings.toString(-1)));
    ctx.line(QStringLiteral("the table was taken over: %1")
                 .arg(QFile::exists(KQ::getConfigDir() + QStringLiteral("/additionalSectors/同花顺行业.csv"))
                          ? QStringLiteral("no")
                          : QStringLiteral("yes")));

    // Unlike the call above, this one takes no element; the member file read next is the proof
    // that it wrote to disk.
    sectors->saveSettings();
    const QString file = KQ::getSectorCacheFile(QStringLiteral("银行股"), 3);
    QFile saved(file);
    if (!saved.open(QIODevice::ReadOnly)) {
        ctx.line(QStringLiteral("error: the member file %1 was not written").arg(file));
        return false;
    }
    ctx.line(QStringLiteral("member file: %1").arg(QString::fromUtf8(saved.readAll())));

    // The industry download, through a connected quote client that answers
    // a small classification.
    dataCenter->setCurrentTradeDate("20240614");
    KQ::ensureBsonDriver();
    net::ScriptedRPCClientPtr quote(new net::ScriptedRPCClient(true));
    // A default reply, so it does not depend on the request sent. Each entry holds the name under
    // 1, the classification under 2 and the members under 4; SH:600000,600036;SZ:000001 is three
    // shares, with semicolons between markets and commas between codes.
    quote->setDefault(net::ScriptedRPCClient::reply(
        BSON("0" << BSON("1" << "SW1银行" << "2" << "申万行业" << "4" << "SH:600000,600036;SZ:000001") << "1"
                 << BSON("1" << "SW2电池" << "2" << "申万行业" << "4" << "SZ:300750"))));
    utils::CSingletonT<se::CProxyConns>::instance()->setRPCClient(se::EProxyType_Quote, quote);
    // The connected slot holds its own copy of the pointer, which keeps the flag valid for as long
    // as the connection exists. It is connected before the request, so that a quick answer is not
    // missed.
    auto updated = std::make_shared<bool>(false);
    sectors->industryUpdatedSignal().connect([updated] { *updated = true; });
    sectors->tryRequestAllSectorData();
    if (!ctx.waitFor([updated] { return *updated; }, 5000)) {
        ctx.line(QStringLiteral("error: the industry download did not finish"));
        return false;
    }
    // The industry file: the trading day, then one line per industry.
    QFile industries(KQ::getExternalDataDir() + QStringLiteral("/Industry/IndustryData.txt"));
    if (!industries.open(QIODevice::ReadOnly)) {
        ctx.line(QStringLiteral("error: the industry file was not written"));
        return false;
    }
    // The split gives two pieces that are not industries: the trading day and the empty piece
    // after the final newline. A day line and two industries give 4 pieces, so 2.
    const int count = industries.readAll().split('\n').size() - 2;
    ctx.line(QStringLiteral("industry download: %1 industries; SZ000001 is in %2")
                 .arg(count)
                 .arg(sectors->getIndustryByCode("SZ000001", 1)));
    // Drops the scripted quote client, so that later steps do not get its canned answer.
    utils::CSingletonT<se::CProxyConns>::instance()->clear();

    KQ::CSectorManager::release();
    return true;
}

} // namespace

QV_DEMO_STEP("sectors", 50, "builds the sector tree from an instrument list and vendor exports, edits a sector of the user's",
             runSectors);
