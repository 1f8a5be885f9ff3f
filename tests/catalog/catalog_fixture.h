#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calcor/formuladispatch.h"
#include "catalog/formulaoperatemanager.h"
#include "support/logcapture.h"

namespace catalogtest {

/** One formula as the engine stand-in holds it. */
struct EngineFormula
{
    EngineFormula(std::string showName, std::string text = std::string(), std::vector<double> args = {})
        : show(std::move(showName)), script(std::move(text)), defaults(std::move(args))
    {
    }

    std::string show;
    std::string real;              // the show name when empty (".py" added for script type 1)
    int scriptType = 0;
    int modelType = 0;             // `m_nEngineValue`
    std::string script;
    std::vector<std::string> children;
    std::vector<double> defaults;
    std::string pwd;
    bool encrypt = false;
};

/**
 * Each test starts with no catalog or formula manager, a reset engine and a
 * fresh root folder of its own (the application folders live below it),
 * and leaves them so. `manager()` creates the catalog manager on first use.
 */
class CatalogFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The engine's test driver: the one place tests reach it. */
    static se::FormulaDispatch* engine() { return se::FormulaDispatch::getInstance(); }
    static KQ::CFormulaOperateManager* manager()
    {
        return utils::CSingletonT<KQ::CFormulaOperateManager>::instance();
    }
    static void releaseManagers();

    /** Puts a formula into the engine's store. */
    static void addEngineFormula(const EngineFormula& formula);
    /** The engine says it has no Lua translation of these realNames (and has one of every other). */
    static void withoutLua(const std::vector<std::string>& realNames);
    /** The names of the engine calls so far, keeping only those in `ops`. */
    static std::vector<std::string> callsAmong(const std::vector<std::string>& ops);
    /** Loads a settings document given as XML text (through the depth-checked reader). */
    static void loadSettingsText(const QString& xml);
    /** Loads settings without a "FormulaCatalog" element: the first-run layout. */
    static void loadFirstRun();
    /** The tree below `node` as "name(type,model)" lines, indented by two blanks per level. */
    static QStringList dumpTree(KQ::CFormulaCatalogDetail* node);
    /** The signals of `sigFormulaChanged` recorded by `spy`, as "op|a|b|scriptType". */
    static QStringList changes(const QSignalSpy& spy);

    QString root() const { return m_dir->path(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    qvtest::LogCapture m_log;
};

} // namespace catalogtest
