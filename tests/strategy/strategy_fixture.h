#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "catalog/formulaoperatemanager.h"
#include "dealrecs/instrumentdetail.h"
#include "formula/formuladetail.h"
#include "strategy/strategytrademanager.h"
#include "strategy/tradestrategydata.h"

// strategy_fixture.cpp registers the library's meta-types once, before any
// test creates a manager.

namespace strategytest {

typedef KQ::CStrategyTradeManager::StrategyPtr StrategyPtr;

/**
 * Each test starts and ends with no strategy, catalog, formula or
 * instrument manager, a reset engine, an empty trader centre and quote data
 * centre, the system clock, every module right granted, a fresh user
 * configuration and a root folder of its own.
 */
class StrategyFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The engine stand-in's test driver: the one place tests reach it. */
    static se::EngineDriver* engine() { return se::EngineDriver::getInstance(); }
    static KQ::CStrategyTradeManager* manager() { return utils::CSingletonT<KQ::CStrategyTradeManager>::instance(); }
    static bool managerExists() { return utils::CSingletonT<KQ::CStrategyTradeManager>::exists(); }
    static void releaseManagers();
    static void resetServices();

    /** Installs the instruments in a new trader-centre data centre. */
    static void installInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records);

    /** A record that runs without the catalog (script type 2). */
    static StrategyPtr plainRecord(const QString& name = QStringLiteral("S"), const QString& stock = QString());

    static KQ::CFormulaOperateManager* catalog() { return utils::CSingletonT<KQ::CFormulaOperateManager>::instance(); }
    static bool catalogExists() { return utils::CSingletonT<KQ::CFormulaOperateManager>::exists(); }
    /**
     * Files `detail` in the catalog's formula map under its `showName` and,
     * with `leaf`, a leaf of that name below "我的策略" (the first-run
     * layout is laid out first), with `simpleRun` as given.
     */
    static void addFormula(const KQ::CFormulaDetail& detail, bool leaf = false, bool simpleRun = false);
    /** A formula of the formula language with the given name, real name and script type. */
    static KQ::CFormulaDetail formula(const QString& name, int scriptType = 0, const QString& realName = QString());
    /** A record of `formula` on `stock` at `period`. */
    static StrategyPtr formulaRecord(const QString& formula, const QString& stock, int64_t period = 13);
    /** The requests of the engine's batch subscriptions so far, in order. */
    static std::vector<se::RPCFormulaParam> engineRequests();

    QString root() const { return m_root ? m_root->path() : QString(); }

    std::unique_ptr<QTemporaryDir> m_root;
};

mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code, double tick = 0.01);

/** Local epoch seconds of today's hh:mm:ss. */
double todayAt(int hour, int minute, int second = 0);

/** Whether the process is gone: no entry in /proc, or one being torn down ("X"). A zombie is not gone. */
bool processGone(int64_t pid);

/** Whether the process has ended: gone, or a zombie its parent has yet to reap. */
bool processDead(int64_t pid);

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
