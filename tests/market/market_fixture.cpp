/*
 * Gives each test a clean start by dropping the shared managers and then resetting the services
 * below them, both before and after the test. The managers go first so that none of them lives on
 * with data from services that were emptied under it.
 */
#include "market_fixture.h"

#include "feedhub/datacenter.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "runsite/timeservice.h"
#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });

namespace markettest {

void MarketFixture::SetUp()
{
    releaseManagers();
    resetServices();
}

void MarketFixture::TearDown()
{
    // Work still running in the engine could call back into a manager, so it has to finish before
    // they are released.
    engine()->waitIdle();
    releaseManagers();
    resetServices();
}

void MarketFixture::releaseManagers()
{
    utils::CSingletonT<KQ::CStockManager>::release();
    utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::release();
    utils::CSingletonT<KQ::CMessageCenterManager>::release();
    utils::CSingletonT<KQ::CMergeRequestManager>::release();
    utils::CSingletonT<KQ::CFormulaManager>::release();
}

void MarketFixture::resetServices()
{
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    mwservice::TraderCenter::instance()->clear();
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
    utils::CSingletonT<se::DataCenter>::instance()->clear();
    // An empty clock function puts the system clock back after a test that set its own time.
    KQ::getTimeService()->setClock({});
    KQ::resetAppFolders();
    KQ::getMsgService()->clear();
}

mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code, const std::string& name)
{
    return mwservice::CInstrumentDetailPtr(new mwservice::CInstrumentDetail(market, code, name));
}

} // namespace markettest
