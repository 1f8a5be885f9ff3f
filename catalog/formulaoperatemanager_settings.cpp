// Catalog settings ("FormulaCatalog") and the init-steps file.
#include "catalog/formulaoperatemanager.h"

#include <QStringList>

#include "catalog/catalogfiles_p.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "catalog/settingsxml_p.h"
#include "runsite/appfolders.h"

namespace KQ {

namespace {

// Loads the catalog tree from the settings and writes it back, and does the same for the init
// steps, which live in a file of their own. loadSettings throws the old tree away, rebuilds it
// from this element or from the loaded formula records, adds the model catalogs that are missing
// and then declares the catalog ready. The formula records must therefore be loaded first if the
// tree is to be built from them. Init steps are changed in memory and reach their file when
// saveSettings runs.
const char kCatalogElement[] = "FormulaCatalog";

// A missing attribute or one that is no decimal number gives 0.
int intAttribute(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name)).toInt(nullptr, 10);
}

} // namespace

void CFormulaOperateManager::loadSettings(QDomElement& element)
{
    // Edits test this flag before they signal, so clearing it keeps slots from being called while
    // the tree is half built.
    m_bCatalogReady = false;
    // Old nodes are retired before the map that lists them is cleared, because others may still
    // hold pointers to them; removeCatalog, for one, tests isRetired.
    for (auto it = m_mapCatalog.cbegin(); it != m_mapCatalog.cend(); ++it)
        retireNode(it.value());
    m_mapCatalog.clear();
    m_pRootCatalog->clearChild();

    QDomElement catalog =
        detail::findSettingsElement(element, QLatin1String(kCatalogElement), "CFormulaOperateManager::loadSettings");
    if (!catalog.isNull()) {
        recursiveLoadSettings(m_pRootCatalog, catalog);
    } else {
        // Without stored settings, all known formulas are filed below the Index catalog.
        CFormulaCatalogDetail* index = addCatalog(m_pRootCatalog, getCatalogName(EFormulaModelType_Index),
                                                  EFormulaCatalogType_Model, true, se::EFormulaLanguage_None);
        const QList<CFormulaDetailPtr> records = m_mapFormula.values();
        for (const CFormulaDetailPtr& record : records) {
            if (record)
                addCatalog(index, record->showName, EFormulaCatalogType_Formula, true,
                           static_cast<se::EFormulaLanguage>(record->scriptType));
        }
        addCatalog(m_pRootCatalog, getCatalogName(EFormulaModelType_Group), EFormulaCatalogType_Model, true,
                   se::EFormulaLanguage_None);
    }

    const QString groupName = getCatalogName(EFormulaModelType_Group);
    // Settings may lack the Group catalog. Only direct children of the root count here.
    if (!m_pRootCatalog->findChild(groupName)) {
        if (CFormulaCatalogDetail* group = addCatalog(m_pRootCatalog, groupName, EFormulaCatalogType_Model, true,
                                                      se::EFormulaLanguage_Formula))
            group->setModelType(EFormulaModelType_Group);
    }
    for (EFormulaModelType type : {EFormulaModelType_Select, EFormulaModelType_Finance, EFormulaModelType_UserStrategy,
                                   EFormulaModelType_SystemStrategy}) {
        const QString name = getCatalogName(type);
        if (CFormulaCatalogDetail* node = getCatalog(name)) {
            // The whole subtree is given the type again, which overrides the model types read from
            // the settings.
            recursiveAdjustSetting(node, type);
        } else if (CFormulaCatalogDetail* added = addCatalog(m_pRootCatalog, name, EFormulaCatalogType_Model, true,
                                                             se::EFormulaLanguage_None)) {
            added->setModelType(type);
        }
    }
    tryCreateDefaultCatalog();
    // Set before the signal, so that catalog changes made by slots of sigFormulaInited are
    // announced again.
    m_bCatalogReady = true;
    Q_EMIT sigFormulaInited();
}

void CFormulaOperateManager::recursiveLoadSettings(CFormulaCatalogDetail* parent, QDomElement& element)
{
    recursiveLoadSettings(parent, element, 1);
}

void CFormulaOperateManager::recursiveLoadSettings(CFormulaCatalogDetail* parent, QDomElement& element, int depth)
{
    if (!parent)
        return;
    // Bounds the recursion, since the depth comes from the file. The top elements are read at
    // depth 1, so exactly kMaxXmlDepth levels are loaded.
    if (depth > kMaxXmlDepth) {
        QV_WARN(g_MWFormulaFileLogger, QString("[CFormulaOperateManager::loadSettings] catalog nesting over %1 levels "
                                               "not read, below %2")
                                           .arg(kMaxXmlDepth)
                                           .arg(parent->catalogName()));
        return;
    }
    const QString groupName = getCatalogName(EFormulaModelType_Group);
    const QString vbaName = getUserStrategyName(EUserStrategyModelType_VbaGroup);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("name"));
        const int type = intAttribute(child, "type");
        const int scriptType = intAttribute(child, "scriptType");
        CFormulaCatalogDetail* node = addCatalog(parent, name, static_cast<EFormulaCatalogType>(type), true,
                                                 static_cast<se::EFormulaLanguage>(scriptType));
        if (!node)
            continue;
        // These two catalogs are recognised by name and get the Group type whatever the file says.
        if (name == groupName || name == vbaName) {
            node->setModelType(EFormulaModelType_Group);
        } else {
            // The parent's type is the default and a stored type replaces it, except for
            // UserStrategy: such a node keeps its parent's type. An element without the attribute
            // below a Group catalog thus becomes Group.
            node->setModelType(static_cast<EFormulaModelType>(parent->modelType()));
            if (child.hasAttribute(QStringLiteral("formulaCatalogModelType"))) {
                const int modelType = intAttribute(child, "formulaCatalogModelType");
                if (modelType != EFormulaModelType_UserStrategy)
                    node->setModelType(static_cast<EFormulaModelType>(modelType));
            }
            node->setSimpleRun(intAttribute(child, "simpleRun") != 0);
        }
        if (type != EFormulaCatalogType_Formula)
            recursiveLoadSettings(node, child, depth + 1);
    }
}

void CFormulaOperateManager::recursiveAdjustSetting(CFormulaCatalogDetail* node, EFormulaModelType modelType)
{
    recursiveAdjustSetting(node, modelType, 1);
}

void CFormulaOperateManager::recursiveAdjustSetting(CFormulaCatalogDetail* node, EFormulaModelType modelType,
                                                    int depth)
{
    if (!node)
        return;
    // Set before the depth test, so a node just past the limit still gets its type while its
    // children are left as they are.
    node->setModelType(modelType);
    if (depth > 2 * kMaxXmlDepth)
        return; // deeper than settings can build: a tree the host made, left alone
    const QString vbaName = getUserStrategyName(EUserStrategyModelType_VbaGroup);
    const QVector<CFormulaCatalogDetail*> children = node->children();
    for (CFormulaCatalogDetail* child : children) {
        if (!child)
            continue;
        // The switch to Group is passed down, so everything below the VbaGroup catalog becomes
        // Group as well.
        recursiveAdjustSetting(child, child->catalogName() == vbaName ? EFormulaModelType_Group : modelType,
                               depth + 1);
    }
}

// Writes the children of the root straight into `element`; the root gets no element of its own.
// The init steps are saved in the same call.
void CFormulaOperateManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    const QVector<CFormulaCatalogDetail*> roots = m_pRootCatalog->children();
    for (CFormulaCatalogDetail* root : roots)
        recursiveSaveSettings(root, element, document);
    saveInitSteps();
}

// Writes a node and then its children, nested inside its element, with the attributes that
// recursiveLoadSettings reads.
void CFormulaOperateManager::recursiveSaveSettings(CFormulaCatalogDetail* node, QDomElement& parent,
                                                   QDomDocument& document)
{
    if (!node)
        return;
    QDomElement element = document.createElement(QStringLiteral("catalog"));
    setXmlAttribute(element, QStringLiteral("name"), node->catalogName());
    element.setAttribute(QStringLiteral("type"), QString::number(static_cast<int>(node->catalogType())));
    element.setAttribute(QStringLiteral("formulaCatalogModelType"), QString::number(node->modelType()));
    element.setAttribute(QStringLiteral("scriptType"), QString::number(static_cast<int>(node->getScriptType())));
    element.setAttribute(QStringLiteral("simpleRun"), node->getSimpleRun() ? QStringLiteral("1") : QStringLiteral("0"));
    const QVector<CFormulaCatalogDetail*> children = node->children();
    for (CFormulaCatalogDetail* child : children)
        recursiveSaveSettings(child, element, document);
    parent.appendChild(element);
}

// ---------------------------------------------------------------------------
// Init steps

QString CFormulaOperateManager::initStepsPath()
{
    return getIndexConfigDir() + QLatin1Char('/') + QStringLiteral("formulainitstepsinof");
}

// An unknown name gives an empty list, the same as a name stored without steps.
QVector<double> CFormulaOperateManager::getFormulaInitSteps(const QString& name) const
{
    return m_mapInitSteps.value(name.toUpper());
}

// Replaces existing steps, in memory only; saveInitSteps writes them to the file.
void CFormulaOperateManager::saveFormulaInitSteps(const QString& name, const QVector<double>& steps)
{
    if (name.isEmpty())
        return;
    m_mapInitSteps.insert(name.toUpper(), steps);
}

// Keeps steps that are already there. saveFormula relies on this: the default arguments it passes
// don't overwrite steps set earlier.
void CFormulaOperateManager::addFormulaInitSteps(const QString& name, const QVector<double>& steps)
{
    const QString key = name.toUpper();
    if (!m_mapInitSteps.contains(key))
        m_mapInitSteps.insert(key, steps);
}

// Reads one formula per line, the name followed by its steps. Entries in memory are kept unless
// the file has the same name.
void CFormulaOperateManager::loadInitSteps()
{
    QStringList lines;
    if (!QReadFile(initStepsPath(), lines, false))
        return;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // A line without a comma is skipped. "MA," has two parts and gives MA an empty list, which
        // is how saveInitSteps writes an entry without steps.
        if (parts.size() < 2)
            continue;
        QVector<double> steps;
        for (int i = 1; i < parts.size(); ++i) {
            bool ok = false;
            const double value = parts.at(i).toDouble(&ok);
            // A part that is no number is dropped and the later ones move up: "ma,1,x,2" gives MA
            // the steps 1 and 2.
            if (ok)
                steps.append(value);
        }
        m_mapInitSteps.insert(parts.at(0).toUpper(), steps);
    }
}

void CFormulaOperateManager::saveInitSteps()
{
    QString text;
    for (auto it = m_mapInitSteps.cbegin(); it != m_mapInitSteps.cend(); ++it) {
        text += it.key();
        text += QLatin1Char(',');
        QStringList steps;
        // Six significant digits are kept, so 0.1234567 is saved as 0.123457.
        for (double step : it.value())
            steps.append(QString::number(step, 'g', 6));
        text += steps.join(QLatin1Char(','));
        text += QLatin1Char('\n');
    }
    // With no entries at all nothing is written, and a file from an earlier save stays as it is.
    if (text.isEmpty())
        return;
    // Logs its one line naming the file when it cannot be written; the
    // steps stay in memory for the next save.
    detail::writeCatalogFile(initStepsPath(), "formula init steps", text.toUtf8());
}

} // namespace KQ
