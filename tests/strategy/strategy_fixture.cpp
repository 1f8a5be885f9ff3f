#include "strategy_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <fstream>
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
    // Managers go before the services are reset: releasing the strategy manager stops the records
    // it holds, and the reset then wipes any engine calls this caused.
    releaseManagers();
    resetServices();
    m_root.reset(new QTemporaryDir);
    ASSERT_TRUE(m_root->isValid());
    KQ::setRootDir(m_root->path());
}

void StrategyFixture::TearDown()
{
    // Work still running in the engine has to end while the managers exist, so the wait precedes
    // their release.
    engine()->waitIdle();
    releaseManagers();
    resetServices();
    // The folders are reset while m_root still holds the directory, which is deleted only with the
    // fixture object.
    KQ::resetAppFolders();
}

void StrategyFixture::releaseManagers()
{
    // Goes first, so that its records are stopped while the catalog, formula and stock managers
    // have not been released yet.
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    utils::CSingletonT<KQ::CFormulaOperateManager>::release();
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
    // Type 2 also runs without a known instrument; type 0 is refused without one.
    record->m_nScriptType = 2;
    record->m_qsName = name;
    record->m_qsStock = stock;
    return record;
}

void StrategyFixture::addFormula(const KQ::CFormulaDetail& detail, bool leaf, bool simpleRun)
{
    KQ::CFormulaOperateManager* c = catalog();
    c->formulaDataCallback(QVector<KQ::CFormulaDetail>{detail});
    if (!leaf)
        return;
    // The root exists only once a layout was loaded. An empty settings element yields the
    // first-run layout, and later calls in the same test skip this.
    if (!c->getNomalRootCatalog(KQ::EFormulaModelType_UserStrategy)) {
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("settings"));
        doc.appendChild(element);
        c->loadSettings(element);
    }
    KQ::CFormulaCatalogDetail* strategies = c->getNomalRootCatalog(KQ::EFormulaModelType_UserStrategy);
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_NE(strategies, nullptr);
    // The catalog may have filed the formula elsewhere already: move its leaf.
    if (KQ::CFormulaCatalogDetail* filed = c->getCatalog(detail.showName)) {
        if (filed->parent() != strategies) {
            KQ::CFormulaOperateManager::CFormulaDetailPtr record = c->getFormula(detail.showName);
            c->updateCatalogByMove(strategies, record);
        }
    }
    // Looked up again after a possible move; a leaf is added only when there is none.
    KQ::CFormulaCatalogDetail* node = c->getCatalog(detail.showName);
    if (!node)
        node = c->addCatalog(strategies, detail.showName, KQ::EFormulaCatalogType_Formula, false,
                             static_cast<se::EFormulaLanguage>(detail.scriptType));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->parent(), strategies);
    node->setModelType(KQ::EFormulaModelType_UserStrategy);
    node->setSimpleRun(simpleRun);
}

KQ::CFormulaDetail StrategyFixture::formula(const QString& name, int scriptType, const QString& realName)
{
    KQ::CFormulaDetail detail;
    detail.showName = name;
    detail.realName = realName.isEmpty() ? name : realName;
    detail.scriptType = scriptType;
    return detail;
}

StrategyPtr StrategyFixture::formulaRecord(const QString& formula, const QString& stock, int64_t period)
{
    StrategyPtr record(new KQ::CTradeStrategyData);
    record->m_qsName = formula;
    record->m_qsStock = stock;
    record->m_nPeriod = period;
    return record;
}

std::vector<se::RPCFormulaParam> StrategyFixture::engineRequests()
{
    std::vector<se::RPCFormulaParam> out;
    for (const se::CallRecord& call : engine()->calls("subscribeFormulas")) {
        const auto& params = call.value<std::vector<se::RPCFormulaParam>>(0);
        // One call can carry several requests, so the result follows call order and then the order
        // within each call.
        out.insert(out.end(), params.begin(), params.end());
    }
    return out;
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

namespace {

// The state letter of /proc/<pid>/stat ('\0' when there is no such process, '?' when unreadable).
char processState(int64_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return '\0';
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or ')', so the search is
    // for the last one: "12 (a) b) S 1" gives 'S', two characters on.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

} // namespace

bool processGone(int64_t pid)
{
    // An unreadable state, '?', counts as neither gone nor dead.
    const char state = processState(pid);
    return state == '\0' || state == 'X';
}

bool processDead(int64_t pid)
{
    const char state = processState(pid);
    return state == '\0' || state == 'X' || state == 'Z';
}

void TestClock::install() const
{
    // The lambda owns copies of both pointers, so the clock keeps working after the TestClock is
    // destroyed.
    const std::shared_ptr<std::atomic<double>> current = now;
    const std::shared_ptr<std::atomic<int>> reads = foreignReads;
    // The installing thread is taken for the GUI thread, so install() must be called there.
    const std::thread::id gui = std::this_thread::get_id();
    utils::setClock([current, reads, gui] {
        if (std::this_thread::get_id() != gui)
            ++*reads;
        return current->load();
    });
}

} // namespace strategytest
