#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calcor/enginedriver.h"
#include "formula/formulamanager.h"

// formula_fixture.cpp registers the library's meta-types before any test
// runs (`KQ::registerIcMetaTypes`, through QVTEST_GLOBAL_SETUP): that must
// come first, before any manager exists, or queued results are lost.

namespace formulatest {

/**
 * Each test starts with no manager of the formula subsystem, a reset engine
 * without registered callbacks and an empty message service, and leaves
 * them so. `manager()` creates the formula manager (and with it the
 * model-key manager) on first use.
 */
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static se::EngineDriver* engine() { return se::EngineDriver::getInstance(); }
    static KQ::CFormulaManager* manager() { return utils::CSingletonT<KQ::CFormulaManager>::instance(); }
    /** Releases the message centre, the model-key manager and the formula manager. */
    static void releaseManagers();
    /** The names of the engine calls so far, keeping only those in `ops`. */
    static std::vector<std::string> callsAmong(const std::vector<std::string>& ops);
    /** The texts of the engine calls so far, leaving out the code conversions. */
    static std::vector<std::string> engineCalls();
    /**
     * Makes the engine's code conversions visible in what reaches the engine:
     * `getStockCodeInKwpl(m, c)` answers "c@m" and `getStockCodeInExchange(m, c)`
     * answers "c#m".
     */
    static void tagCodeConversions();
};

/** Runs `fn` on an engine thread and waits for it without spinning the GUI loop (what it queues stays queued). */
void runOnEngineQuietly(const std::function<void()>& fn, int thread = 1);

se::RPCFormulaMetaResultPtr makeMeta(const std::string& name = "VALUE");
se::RPCFormulaResultPtr makeResult(double value = 1.0);
se::RPCFormulaInstantResultPtr makeRow(double value = 1.0);

} // namespace formulatest
