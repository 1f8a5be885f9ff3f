#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "calcor/formuladispatch.h"
#include "dealrecs/instrumentdetail.h"
#include "strategy/strategytrademanager.h"
#include "strategy/tradestrategydata.h"

// strategy_fixture.cpp registers the library's meta-types once, before any
// test creates a manager.

namespace strategytest {

typedef KQ::CStrategyTradeManager::StrategyPtr StrategyPtr;

/**
 * Each test starts and ends with no strategy, formula or instrument manager,
 * a reset engine, an empty trader centre and quote data centre, the system
 * clock, every module right granted and a fresh user configuration.
 */
class StrategyFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The engine stand-in's test driver: the one place tests reach it. */
    static se::FormulaDispatch* engine() { return se::FormulaDispatch::getInstance(); }
    static KQ::CStrategyTradeManager* manager() { return utils::CSingletonT<KQ::CStrategyTradeManager>::instance(); }
    static bool managerExists() { return utils::CSingletonT<KQ::CStrategyTradeManager>::exists(); }
    static void releaseManagers();
    static void resetServices();

    /** Installs the instruments in a new trader-centre data centre. */
    static void installInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records);

    /** A record that runs without the catalog (script type 2). */
    static StrategyPtr plainRecord(const QString& name = QStringLiteral("S"), const QString& stock = QString());
};

mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code, double tick = 0.01);

/** Local epoch seconds of today's hh:mm:ss. */
double todayAt(int hour, int minute, int second = 0);

/**
 * A settable test clock behind `utils::clock` that counts how often threads
 * other than the GUI thread read it (the auto-balance ticks do).
 */
struct TestClock
{
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    std::shared_ptr<std::atomic<int>> foreignReads = std::make_shared<std::atomic<int>>(0);

    void install() const;
    void set(double seconds) const { now->store(seconds); }
    int ticks() const { return foreignReads->load(); }
};

} // namespace strategytest
