// The "instruments" step: the host installs its instrument list (indices,
// stocks and futures of a few markets, from instruments.txt) in the
// instrument list and waits for sigStockListFinish.
#include <QMap>
#include <QObject>
#include <QVector>

#include <boost/make_shared.hpp>

#include <map>
#include <memory>

#include "demo/demostep.h"
#include "demo/samples.h"
#include "hubcore/datacenter.h"
#include "market/stockmanager.h"

namespace {

const char kFile[] = "instruments.txt";

// Turns each sample line into one instrument record and feeds it to the stock manager twice:
// through a data center and as per-market lists. The signal is connected before either, so it
// cannot be missed, and three lookups then check that installed records can be found.
bool runInstruments(demo::DemoContext& ctx)
{
    QStringList lines;
    if (!demo::readSample(ctx, QString::fromLatin1(kFile), lines))
        return false;
    QMap<QString, QVector<KQ::CStockManager::DetailPtr>> lists;
    std::vector<mwservice::CInstrumentDetailPtr> records;
    std::map<QString, int> kinds;
    for (const QString& line : lines) {
        QStringList f;
        if (!demo::sampleFields(ctx, QString::fromLatin1(kFile), line, 5, f))
            return false;
        auto detail = boost::make_shared<mwservice::CInstrumentDetail>(f[0].toStdString(), f[1].toStdString(),
                                                                       f[2].toStdString());
        detail->ProductID = f[3].toStdString();
        // The same shared record goes into the market's list and into the flat list, so both views
        // refer to one object. A market seen for the first time gets an empty list here.
        lists[f[0]].append(detail);
        records.push_back(detail);
        // A kind starts at 0 on first use, which also makes the summary print 0 for a letter that
        // the sample lacks.
        ++kinds[f[4]];
    }

    KQ::CStockManager* stocks = utils::CSingletonT<KQ::CStockManager>::instance();
    auto finished = std::make_shared<bool>(false);
    // Receiver of the connection: when it goes out of scope the connection ends, on the failure
    // paths too.
    QObject context;
    QObject::connect(stocks, &KQ::CStockManager::sigStockListFinish, &context, [finished] { *finished = true; });

    auto center = boost::make_shared<mwservice::DataCenter>();
    center->addInstruments(records);
    stocks->initInstrumentsToDataCenter(center);
    stocks->stockListCallBack(lists, bson::BSONObj());
    stocks->setSecondCompletionBit();
    if (!ctx.waitFor([finished] { return *finished; }, 5000))
        return demo::fail(ctx, QStringLiteral("the instrument list never finished (no sigStockListFinish)"));

    ctx.line(QStringLiteral("sigStockListFinish: %1 instruments in %2 markets (%3 indices, %4 stocks, %5 futures)")
                 .arg(records.size())
                 .arg(lists.size())
                 .arg(kinds[QStringLiteral("I")])
                 .arg(kinds[QStringLiteral("S")])
                 .arg(kinds[QStringLiteral("F")]));
    // Keys are market and code with nothing between them, and the market part may be longer than
    // two letters, as in SHFErb2410.
    for (const char* key : {"SH600000", "SZ399001", "SHFErb2410"}) {
        const KQ::CStockManager::DetailPtr d = stocks->getInstrumentDetail(QString::fromLatin1(key));
        if (!d)
            return demo::fail(ctx, QStringLiteral("instrument %1 not found after installation").arg(key));
        ctx.line(QStringLiteral("  %1 -> %2 %3 %4").arg(QLatin1String(key), QString::fromStdString(d->ExchangeID),
                                                        QString::fromStdString(d->InstrumentID),
                                                        QString::fromStdString(d->InstrumentName)));
    }
    return true;
}

} // namespace

QV_DEMO_STEP("instruments", 20, "installs the sample instrument list and waits for sigStockListFinish",
             runInstruments);
