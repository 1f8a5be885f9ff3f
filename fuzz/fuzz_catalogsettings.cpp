// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// A user's settings file through the depth-checked XML reader into the
// formula catalog's loadSettings, and the tree written back with
// saveSettings: never a crash, the six roots always present afterwards, and
// what was written loads again.
//
// Seeds in corpus/catalogsettings/, hand-written: a saved catalog with a
// strategy folder, names repeated in another case with a leaf holding
// children and other tag names, and a file without "FormulaCatalog".
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDomDocument>
#include <QTemporaryDir>

#include "catalog/formulaoperatemanager.h"
#include "common/xmlread.h"
#include "runsite/appfolders.h"

namespace {

QStringList dump(KQ::CFormulaCatalogDetail* node, int depth = 0)
{
    QStringList out;
    if (depth > 200)
        return out;
    for (KQ::CFormulaCatalogDetail* child : node->children()) {
        out << QString::number(depth) + child->catalogName() + QString::number(child->catalogType())
                + QString::number(child->modelType()) + QString::number(child->getSimpleRun());
        out += dump(child, depth + 1);
    }
    return out;
}

QString saved(KQ::CFormulaOperateManager& manager)
{
    QDomDocument doc;
    QDomElement element = doc.createElement("FormulaCatalog");
    doc.appendChild(element);
    manager.saveSettings(element, doc);
    return doc.toString(-1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The init-steps file that saveSettings writes lands in a scratch folder.
    static QTemporaryDir scratch;
    static const bool rooted = (KQ::setRootDir(scratch.path()), true);
    (void)rooted;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QDomDocument doc;
    if (!KQ::readXmlDocument(bytes, doc))
        return 0;
    KQ::CFormulaOperateManager manager;
    QDomElement root = doc.documentElement();
    manager.loadSettings(root);
    for (int type : {1, 2, 4, 8, 16, 32}) {
        if (!manager.getNomalRootCatalog(static_cast<KQ::EFormulaModelType>(type)))
            abort();
    }
    const QString first = saved(manager);

    QDomDocument again;
    if (!again.setContent(first))
        abort();
    KQ::CFormulaOperateManager reloaded;
    QDomElement element = again.documentElement();
    reloaded.loadSettings(element);
    (void)dump(reloaded.getRootCatalog());
    return 0;
}
