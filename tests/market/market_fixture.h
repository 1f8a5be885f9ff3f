#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calcor/enginedriver.h"
#include "dealrecs/instrumentdetail.h"
#include "formula/formulamanager.h"

// market_fixture.cpp registers the library's meta-types once, before any
// test creates a manager.

namespace markettest {

/**
 * Each test starts and ends with no manager of the formula and market
 * subsystems, a reset engine, an empty trader centre, exchange client and
 * quote data centre, the system clock and the default folders.
 * `formulaManager()` creates the formula manager on first use.
 */
class MarketFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static se::EngineDriver* engine() { return se::EngineDriver::getInstance(); }
    static KQ::CFormulaManager* formulaManager() { return utils::CSingletonT<KQ::CFormulaManager>::instance(); }
    static void releaseManagers();
    static void resetServices();
};

/** A record with market, code and name. */
mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code,
                                     const std::string& name = std::string());

} // namespace markettest
