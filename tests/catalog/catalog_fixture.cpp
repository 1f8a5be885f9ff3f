/*
 * Gives each catalog test a clean engine, fresh managers and a temporary root folder, and turns
 * engine calls, signals and the catalog tree into plain strings to compare. A test first fills the
 * engine's store, then loads settings through the manager, acts, and reads the results back with
 * the text helpers. Engine and managers are process-wide singletons, so they are cleared both
 * before and after each test.
 */
#include "catalog_fixture.h"

#include <algorithm>

#include "calcor/parserfactory.h"
#include "common/xmlread.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });

namespace catalogtest {

void CatalogFixture::SetUp()
{
    releaseManagers();
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    m_dir.reset(new QTemporaryDir);
    // A failed assertion returns from here at once, so the root is not set to a folder that could
    // not be created.
    ASSERT_TRUE(m_dir->isValid());
    KQ::resetAppFolders();
    KQ::setRootDir(m_dir->path());
    m_log.clear();
}

void CatalogFixture::TearDown()
{
    // Waits for the engine first, so that its pending work is over before the managers are
    // released.
    engine()->waitIdle();
    releaseManagers();
    engine()->reset();
    engine()->clearRegisteredCallbacks();
    KQ::getMsgService()->clear();
    KQ::resetAppFolders();
}

void CatalogFixture::releaseManagers()
{
    utils::CSingletonT<KQ::CFormulaOperateManager>::release();
    utils::CSingletonT<KQ::CMessageCenterManager>::release();
    utils::CSingletonT<KQ::CMergeRequestManager>::release();
    utils::CSingletonT<KQ::CFormulaManager>::release();
}

void CatalogFixture::addEngineFormula(const EngineFormula& f)
{
    se::RPCIndexTreePtr tree(new se::RPCIndexTree);
    tree->showName = f.show;
    // An explicit real name wins; otherwise "PY" with script type 1 becomes "PY.py", and "A" with
    // type 0 stays "A".
    tree->realName = f.real.empty() ? (f.scriptType == 1 ? f.show + ".py" : f.show) : f.real;
    tree->scriptType = f.scriptType;
    tree->m_nEngineValue = f.modelType;
    tree->luaScript = f.script;
    tree->childFormula = f.children;
    tree->argDefault = f.defaults;
    tree->pwd = f.pwd;
    tree->isEncrypt = f.encrypt;
    engine()->addFormula(tree);
}

void CatalogFixture::withoutLua(const std::vector<std::string>& realNames)
{
    // The names are captured by value because the handler outlives this call; an empty list makes
    // it answer true for every name.
    engine()->setHandler("isLuaExis", [realNames](const se::CallRecord& call) {
        const std::string& name = call.value<std::string>(0);
        if (std::find(realNames.begin(), realNames.end(), name) != realNames.end())
            return boost::any(false);
        return boost::any(true);
    });
}

std::vector<std::string> CatalogFixture::callsAmong(const std::vector<std::string>& ops)
{
    std::vector<std::string> out;
    for (const se::CallRecord& call : engine()->calls()) {
        // The result follows the order in which the calls were made, repeats included; the order
        // of `ops` has no effect.
        if (std::find(ops.begin(), ops.end(), call.op) != ops.end())
            out.push_back(call.text());
    }
    return out;
}

void CatalogFixture::loadSettingsText(const QString& xml)
{
    QDomDocument doc;
    // On failure only this helper returns; the calling test goes on with nothing loaded.
    ASSERT_TRUE(KQ::readXmlDocument(xml.toUtf8(), doc));
    QDomElement element = doc.documentElement();
    manager()->loadSettings(element);
}

void CatalogFixture::loadFirstRun()
{
    QDomDocument doc;
    QDomElement element = doc.createElement("settings");
    doc.appendChild(element);
    manager()->loadSettings(element);
}

namespace {

void dumpInto(KQ::CFormulaCatalogDetail* node, int depth, QStringList& out)
{
    // Parents come before their children and siblings keep their order; the starting node itself
    // is not listed, so its direct children stand at depth 0 without indent.
    for (KQ::CFormulaCatalogDetail* child : node->children()) {
        out << QString(depth * 2, ' ') + QString("%1(%2,%3)").arg(child->catalogName()).arg(child->catalogType()).arg(child->modelType());
        dumpInto(child, depth + 1, out);
    }
}

} // namespace

QStringList CatalogFixture::dumpTree(KQ::CFormulaCatalogDetail* node)
{
    QStringList out;
    if (node)
        dumpInto(node, 0, out);
    return out;
}

QStringList CatalogFixture::changes(const QSignalSpy& spy)
{
    QStringList out;
    // The spied signal must carry at least four arguments, since `at` needs a valid index.
    for (const QList<QVariant>& args : spy)
        out << QString("%1|%2|%3|%4").arg(args.at(0).toInt()).arg(args.at(1).toString(), args.at(2).toString()).arg(args.at(3).toInt());
    return out;
}

} // namespace catalogtest
