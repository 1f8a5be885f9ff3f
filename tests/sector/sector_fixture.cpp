/*
 * Gives each sector test a clean process state: managers are released, shared services reset and
 * the application folders moved to a temporary directory, both before and after the test.
 * Instruments installed by a test go to the exchange client and to one data centre that lives as
 * long as the test. The remaining helpers write and read files below the root and turn nodes and
 * member lists into strings that compare and print easily.
 */
#include "sector_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "calcor/authcenter.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "hubcore/tradercenter.h"
#include "hubdata/datahelper.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "runsite/msgservice.h"
#include "runsite/timeservice.h"
#include "scripthost/luamodulectrl.h"
#include "seatcfg/userconfig.h"
#include "sector/indexmanager.h"
#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });

namespace sectortest {

void SectorFixture::SetUp()
{
    releaseManagers();
    resetServices();
    m_root.reset(new QTemporaryDir);
    ASSERT_TRUE(m_root->isValid());
    // Comes after resetServices(), which resets the application folders and so must not run once
    // the root is set.
    KQ::setRootDir(m_root->path());
    // The engine is started before anything asks the instrument list.
    utils::CSingletonT<KQ::CFormulaManager>::instance();
}

void SectorFixture::TearDown()
{
    // Pending engine work has to finish while the managers it may call back still exist.
    engine()->waitIdle();
    releaseManagers();
    resetServices();
    m_dataCenter.reset();
    // The directory goes last, so whatever a manager writes while being released still finds its
    // folder.
    m_root.reset();
}

void SectorFixture::releaseManagers()
{
    // The sector managers go first and the formula manager last, the reverse of SetUp(), which
    // starts the formula manager before the others are used.
    utils::CSingletonT<KQ::CIndexManager>::release();
    utils::CSingletonT<KQ::CSectorManager>::release();
    utils::CSingletonT<KQ::CStockManager>::release();
    utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::release();
    utils::CSingletonT<KQ::CMessageCenterManager>::release();
    utils::CSingletonT<KQ::CMergeRequestManager>::release();
    utils::CSingletonT<KQ::CFormulaManager>::release();
}

void SectorFixture::resetServices()
{
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    mwservice::TraderCenter::instance()->clear();
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
    utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"DF", "GF", "IF", "SF", "SH", "SZ", "ZF"});
    KQ::getConfig()->clear();
    KQ::setUserConfigPresent(true);
    luawrapper::LuaModuleCtrl::resetRights();
    luawrapper::LuaModuleCtrl::clearCalls();
    mwservice::DataHelper::clearMarkedArbitrage();
    KQ::getTimeService()->setClock({});
    KQ::resetAppFolders();
    KQ::getMsgService()->clear();
}

void SectorFixture::install(const std::vector<mwservice::CInstrumentDetailPtr>& records)
{
    KQ::CExchangeClient* client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    client->addInstruments(records);
    // Only the first call creates the data centre and hands it to the stock manager. Later calls
    // add to the same object, then reset the trader centre's instrument centre.
    if (!m_dataCenter) {
        m_dataCenter.reset(new mwservice::DataCenter);
        m_dataCenter->addInstruments(records);
        KQ::CStockManager::instance()->initInstrumentsToDataCenter(m_dataCenter);
        return;
    }
    m_dataCenter->addInstruments(records);
    mwservice::TraderCenter::instance()->getInstrumentCenter()->reset({}, {});
}

void SectorFixture::setMarkets(const std::set<std::string>& markets)
{
    utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets(markets);
}

QString SectorFixture::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = m_root->path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too. ADD_FAILURE does not end the test, so the path is
    // returned in either case.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// A file that cannot be opened gives the same empty result as an empty file; callers that must
// tell them apart check for existence first.
QByteArray SectorFixture::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code, const std::string& name)
{
    mwservice::CInstrumentDetailPtr record(new mwservice::CInstrumentDetail(market, code, name));
    record->ExchangeInstrumentID = code;
    return record;
}

// A null node gives an empty list, so the result of a failed lookup can be passed straight in.
QStringList childNames(const KQ::CSectorDetail* node)
{
    QStringList names;
    if (node) {
        for (const KQ::CSectorDetail* child : node->getChilds())
            names << child->sectorName();
    }
    return names;
}

QStringList keysOf(const QList<mwservice::CInstrumentDetailPtr>& list)
{
    QStringList keys;
    for (const auto& record : list)
        keys << (record ? QString::fromStdString(record->ExchangeID + record->InstrumentID) : QStringLiteral("<null>"));
    return keys;
}

} // namespace sectortest
