// Shared set-up of the formula tests. The meta-types are registered once,
// before any test creates a manager (a queued connection that once failed to
// find a type keeps failing).
#include "calcor/enginedriver.h"
#include "formula_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "runsite/msgservice.h"
#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });

namespace formulatest {

void EngineFixture::SetUp()
{
    // Managers go before the engine is reset, so the one a test creates later starts against the
    // reset engine and not with state from an earlier test.
    releaseManagers();
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    KQ::getMsgService()->clear();
}

void EngineFixture::TearDown()
{
    // Work still running on engine threads could call into a manager, so it has to finish before
    // the managers are released.
    engine()->waitIdle();
    releaseManagers();
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    KQ::getMsgService()->clear();
}

void EngineFixture::releaseManagers()
{
    // The formula manager goes last, after the model-key manager that was created along with it.
    utils::CSingletonT<KQ::CMessageCenterManager>::release();
    utils::CSingletonT<KQ::CMergeRequestManager>::release();
    utils::CSingletonT<KQ::CFormulaManager>::release();
}

std::vector<std::string> EngineFixture::callsAmong(const std::vector<std::string>& ops)
{
    std::vector<std::string> out;
    for (const se::CallRecord& call : engine()->calls()) {
        // Matches on the operation name but returns the full text with arguments, such as
        // "stopSupleData(0)", in the order of the calls.
        if (std::find(ops.begin(), ops.end(), call.op) != ops.end())
            out.push_back(call.text());
    }
    return out;
}

std::vector<std::string> EngineFixture::engineCalls()
{
    std::vector<std::string> out;
    for (const se::CallRecord& call : engine()->calls()) {
        // Conversions are a side effect of many members; leaving them out lets a test name just
        // the operation it is about.
        if (call.op != "getStockCodeInKwpl" && call.op != "getStockCodeInExchange")
            out.push_back(call.text());
    }
    return out;
}

void EngineFixture::tagCodeConversions()
{
    // Argument 0 is the market and argument 1 the code, so ("ZF", "SR2409") gives "SR2409@ZF". The
    // tag thus shows which market name the conversion was given, and '@' or '#' shows which
    // conversion ran.
    engine()->setHandler("getStockCodeInKwpl", [](const se::CallRecord& call) {
        return boost::any(call.value<std::string>(1) + "@" + call.value<std::string>(0));
    });
    engine()->setHandler("getStockCodeInExchange", [](const se::CallRecord& call) {
        return boost::any(call.value<std::string>(1) + "#" + call.value<std::string>(0));
    });
}

void runOnEngineQuietly(const std::function<void()>& fn, int thread)
{
    // The wait has no time limit and blocks the calling thread, so `fn` must return and must not
    // wait for anything that thread has to do.
    const se::Delivery d = se::EngineDriver::getInstance()->runOnEngineThread(fn, thread);
    while (!d.isDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

se::RPCFormulaMetaResultPtr makeMeta(const std::string& name)
{
    se::RPCFormulaMetaResultPtr meta(new se::RPCFormulaMetaResult);
    meta->m_nMetaFlag = 1;
    meta->m_vecNames = {name};
    return meta;
}

se::RPCFormulaResultPtr makeResult(double value)
{
    se::RPCFormulaResultPtr result(new se::RPCFormulaResult);
    result->m_vecValues = {{value}};
    return result;
}

se::RPCFormulaInstantResultPtr makeRow(double value)
{
    se::RPCFormulaInstantResultPtr row(new se::RPCFormulaInstantResult);
    row->m_vecValues = {value};
    return row;
}

} // namespace formulatest
