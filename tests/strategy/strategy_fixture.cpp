#include "strategy_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <thread>

#include "basekit/timehelpers.h"
#include "feedhub/datacenter.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "runsite/msgservice.h"
#include "scripthost/luamodulectrl.h"
#include "seatcfg/userconfig.h"
#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });

namespace strategytest {

void StrategyFixture::SetUp()
{
    releaseManagers();
    resetServices();
}

void StrategyFixture::TearDown()
{
    engine()->waitIdle();
    releaseManagers();
    resetServices();
}

void StrategyFixture::releaseManagers()
{
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    utils::CSingletonT<KQ::CMessageCenterManager>::release();
    utils::CSingletonT<KQ::CMergeRequestManager>::release();
    utils::CSingletonT<KQ::CFormulaManager>::release();
    utils::CSingletonT<KQ::CStockManager>::release();
}

void StrategyFixture::resetServices()
{
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    mwservice::TraderCenter::instance()->clear();
    utils::CSingletonT<se::DataCenter>::instance()->clear();
    utils::setClock({});
    luawrapper::LuaModuleCtrl::resetRights();
    luawrapper::LuaModuleCtrl::clearCalls();
    KQ::setUserConfigPresent(true);
    KQ::getMsgService()->clear();
}

void StrategyFixture::installInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records)
{
    mwservice::TraderCenter::instance()->installInstruments(records);
}

StrategyPtr StrategyFixture::plainRecord(const QString& name, const QString& stock)
{
    StrategyPtr record(new KQ::CTradeStrategyData);
    record->m_nScriptType = 2;
    record->m_qsName = name;
    record->m_qsStock = stock;
    return record;
}

mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code, double tick)
{
    mwservice::CInstrumentDetailPtr detail(new mwservice::CInstrumentDetail(market, code, code));
    detail->PriceTick = tick;
    return detail;
}

double todayAt(int hour, int minute, int second)
{
    const QDateTime at(QDate::currentDate(), QTime(hour, minute, second));
    return static_cast<double>(at.toSecsSinceEpoch());
}

void TestClock::install() const
{
    const std::shared_ptr<std::atomic<double>> current = now;
    const std::shared_ptr<std::atomic<int>> reads = foreignReads;
    const std::thread::id gui = std::this_thread::get_id();
    utils::setClock([current, reads, gui] {
        if (std::this_thread::get_id() != gui)
            ++*reads;
        return current->load();
    });
}

} // namespace strategytest
