// fuzz-libs: qv_strategy qv_catalog qv_formula qv_market qv_records qv_common
//
// A user's settings file through the depth-checked XML reader into a fresh
// strategy manager's loadSettings (over an empty formula catalog, so no
// formula strategy can run), then saveSettings, then the manager's release:
// never a crash, never a leak, and what was saved loads again.
//
// Seeds in corpus/strategysettings/, hand-written: a grid strategy with a
// panel text and grid attributes, items with missing, odd and duplicate
// attributes and start-up runs, and a file without "strategyTrade".
#include <QCoreApplication>
#include <QDomDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "basekit/logcenter.h"
#include "catalog/formulaoperatemanager.h"
#include "common/xmlread.h"
#include "formula/icmetatypes.h"
#include "runsite/appfolders.h"
#include "strategy/strategytrademanager.h"

namespace {

QString saved()
{
    QDomDocument doc;
    QDomElement settings = doc.createElement("settings");
    doc.appendChild(settings);
    QDomElement element = doc.createElement("strategyTrade");
    settings.appendChild(element);
    utils::CSingletonT<KQ::CStrategyTradeManager>::instance()->saveSettings(element, doc);
    return doc.toString(-1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir scratch;
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    KQ::setRootDir(scratch.path());
    utils::CSingletonT<KQ::CFormulaOperateManager>::instance(); // empty: nothing to run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument doc;
    if (!KQ::readXmlDocument(bytes, doc))
        return 0;
    QDomElement root = doc.documentElement();
    // The element itself is not searched: wrap it so that a root "strategyTrade" counts too.
    QDomDocument wrapper;
    QDomElement top = wrapper.createElement("top");
    wrapper.appendChild(top);
    top.appendChild(wrapper.importNode(root, true));

    utils::CSingletonT<KQ::CStrategyTradeManager>::instance()->loadSettings(top);
    const QString first = saved();
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();

    QDomDocument again;
    if (!KQ::readXmlDocument(first.toUtf8(), again))
        abort();
    QDomElement againRoot = again.documentElement();
    utils::CSingletonT<KQ::CStrategyTradeManager>::instance()->loadSettings(againRoot);
    const int count = utils::CSingletonT<KQ::CStrategyTradeManager>::instance()->getStrategySize();
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    // One item per record, each under its own id: every one of them comes back.
    if (count != again.elementsByTagName("item").count())
        abort();
    return 0;
}
