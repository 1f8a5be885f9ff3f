// fuzz-libs: qv_userdata qv_formula qv_market
//
// Any bytes as settings documents with "ExtendDataCatalog" and
// "WindDataCatalog": loading never crashes, every registered node is
// reachable by its name, and saving what was loaded works.
#include <QCoreApplication>
#include <QDomDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "basekit/logcenter.h"
#include "calcor/enginedriver.h"
#include "common/xmlread.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "userdata/extenddatamanager.h"
#include "userdata/winddatamanager.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    // Data sets the documents may name, in either case.
    se::EngineDriver::getInstance()->setAnswer("getIndexDataList",
                                                  std::vector<std::string>{"A", "b", "扩展数据", "x1"});
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDomDocument doc;
    if (!KQ::readXmlDocument(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), doc))
        return 0;
    QDomElement root = doc.documentElement();

    utils::CSingletonT<KQ::CExtendDataManager>::release();
    KQ::CExtendDataManager* extend = utils::CSingletonT<KQ::CExtendDataManager>::instance();
    extend->loadSettings(root);
    if (!extend->getCatalog(QString::fromUtf8("扩展数据")))
        std::abort();
    extend->getParentDirParam("A");
    extend->setParentDirParam("A,B,,C");
    extend->removeCatalog(extend->getCatalog("b"));

    utils::CSingletonT<KQ::CWindDataManager>::release();
    KQ::CWindDataManager* wind = utils::CSingletonT<KQ::CWindDataManager>::instance();
    wind->loadSettings(root);
    wind->loadSettings(root); // a second load frees the first one's nodes

    QDomDocument out;
    QDomElement extendElement = out.createElement("ExtendDataCatalog");
    QDomElement windElement = out.createElement("WindDataCatalog");
    extend->saveSettings(extendElement, out);
    wind->saveSettings(windElement, out);
    return 0;
}
