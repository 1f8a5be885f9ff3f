// Stock-basket models of the catalog manager: the model map, the basket
// formula saved through the engine, the basket's BSON form and the
// "GroupIndex" settings element.
#include "catalog/formulaoperatemanager.h"

#include "calcor/saveformula.h"
#include "catalog/bsonfields_p.h"
#include "catalog/groupformula.h"
#include "catalog/settingsxml_p.h"
#include "catalog/stockweightconvert.h"
#include "common/jsonread.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlwrite.h"
#include "strkit/numberformat.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// Keeps stock baskets in m_mapGroupModel, keyed by the upper-case formula name, and converts them
// to and from two outside forms: BSON text for import and export, and XML attributes for the
// settings. Both ways of reading fill a StockWeightDetail, and those from the settings go on to
// addGroupModel, which also saves the basket's formula through the engine when a record of that
// name exists. In the settings a list is one attribute whose parts are joined by this separator,
// so a part must not contain the character itself.
const QChar kListSeparator = QLatin1Char('|');

QString joined(const QVector<QString>& items)
{
    return QStringList(items.toList()).join(kListSeparator);
}

// Should the text 非法值 end up in the list, splitNumbers reads it back as 0, because it is no
// number.
QString joinedNumbers(const QVector<float>& values)
{
    QStringList parts;
    for (float v : values)
        parts.append(ZB::formatDoubleNumber(v, 3, ZB::NoNumberFormat, false, QStringLiteral("非法值")));
    return parts.join(kListSeparator);
}

// Empty parts are kept so that positions stay matched between lists: "a||b" gives three entries.
// An empty text gives one empty entry, not an empty list.
QVector<QString> splitList(const QString& text)
{
    return text.split(kListSeparator, Qt::KeepEmptyParts).toVector();
}

/** The parts of a number list; a part that is no number reads as 0. */
QVector<float> splitNumbers(const QString& text)
{
    QVector<float> values;
    for (const QString& part : text.split(kListSeparator, Qt::KeepEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        // Appends 0 where skipping would shift the later values to the wrong entry: "0.5|x|2"
        // gives 0.5, 0, 2.
        values.append(ok ? detail::narrowToFloat(v) : 0.0f);
    }
    return values;
}

// Going from float to double is exact, so the rounding of the float becomes visible: 0.1f turns
// into about 0.10000000149.
std::vector<double> widened(const QVector<float>& values)
{
    return std::vector<double>(values.begin(), values.end());
}

} // namespace

// Registers the basket, then saves its formula through the engine. The basket is kept even if no
// formula record of that name exists; in that case the engine is not called.
void CFormulaOperateManager::addGroupModel(const QString& name, StockWeightDetail& basket)
{
    if (!name.isEmpty())
        m_mapGroupModel.insert(name.toUpper(), basket);
    const CFormulaDetailPtr record = getFormula(name);
    if (!record)
        return;
    // The record has to be filled before toRPCIndexTree, since the tree sent to the engine is made
    // from its state at that moment.
    record->m_realScript = basket.formula;
    record->m_nEngineValue = EFormulaModelType_Group;
    stockWeightDetailFillFormulaDetail(*record, basket);
    const se::RPCIndexTreePtr tree = record->toRPCIndexTree();
    QString error;
    const QString script = getGroupVbScriptContent(record->m_strBasketText, basket.formula, basket, error);
    // Starts as non-zero, so a save that never sets the result is logged as an error.
    int result = 5;
    std::string engineError;
    se::saveFormula(tree, result, toUtf8(script), engineError, false);
    // A failure is only logged: the caller gets no result, and the basket stays in the map.
    if (result != 0) {
        QV_ERROR(g_MWStdLogger,
                 QString::fromStdString(utils::logPrefix(this, "KQ::CFormulaOperateManager::addGroupModel"))
                     + QString::fromStdString(utils::bfmt("save index error, index:%1%, status:%2%, error:%3%",
                                                          toUtf8(name), result, engineError)));
    }
}

// Hands out a copy, so changing it does not change the stored basket. For an unknown name `basket`
// is left as it was.
bool CFormulaOperateManager::getGroupModel(const QString& name, StockWeightDetail& basket) const
{
    auto it = m_mapGroupModel.constFind(name.toUpper());
    if (it == m_mapGroupModel.constEnd())
        return false;
    basket = it.value();
    return true;
}

// Drops only the map entry; the formula record and what the engine has saved are not touched.
// False means there was no basket of that name.
bool CFormulaOperateManager::removeGroupModel(const QString& name)
{
    return m_mapGroupModel.remove(name.toUpper()) > 0;
}

// Also true for a name whose formula record has the Index type, even without a basket, so a true
// result does not promise that getGroupModel will succeed.
bool CFormulaOperateManager::isGroupModelExist(const QString& name) const
{
    const CFormulaDetailPtr record = getFormula(name);
    if (record && record->m_nEngineValue == EFormulaModelType_Index)
        return true;
    return m_mapGroupModel.contains(name.toUpper());
}

// Writes the stored basket as JSON text under the field names that fromGroupBson reads. Without a
// basket of that name the result is false and `text` is unchanged.
bool CFormulaOperateManager::toGroupBson(const QString& name, QString& text) const
{
    StockWeightDetail basket;
    if (!getGroupModel(name, basket))
        return false;
    std::vector<std::string> investnames, stocks, dataFactorVars;
    toStdVec(basket.investnames, investnames);
    toStdVec(basket.stocks, stocks);
    toStdVec(basket.dataFactorVars, dataFactorVars);
    bson::BSONObjBuilder b;
    b.append("groupname", toUtf8(basket.groupname));
    b.append("investnames", investnames);
    b.append("formula", toUtf8(basket.formula));
    b.append("stocks", stocks);
    b.append("weight", widened(basket.weight));
    b.append("amount", std::vector<int>(basket.amount.begin(), basket.amount.end()));
    b.append("adsweight", widened(basket.adsweight));
    b.append("dataFactorVars", dataFactorVars);
    b.append("dataFactorAbs", widened(basket.dataFactorAbs));
    b.append("dataFactorRels", widened(basket.dataFactorRels));
    text = ZB::sToQs(b.obj().jsonString(bson::Strict, false));
    return true;
}

// Needs groupname, formula, stocks and weight; the fields tested with `has` may be absent, and
// then `basket` keeps what it held before. A throw halfway leaves it partly filled, which is why
// tryImportFormula passes a copy.
bool CFormulaOperateManager::fromGroupBson(QString /*name*/, QString text, StockWeightDetail& basket)
{
    using detail::requiredArray;
    const bson::BSONObj obj = parseJsonText(toUtf8(text));
    // eoo() marks a field that the document doesn't have.
    auto has = [&obj](const char* key) { return !obj.getField(key).eoo(); };
    basket.groupname = ZB::sToQs(detail::requiredString(obj, "groupname"));
    basket.formula = ZB::sToQs(detail::requiredString(obj, "formula"));
    fromBeVec(requiredArray(obj, "stocks"), basket.stocks);
    fromBeVec(requiredArray(obj, "weight"), basket.weight);
    if (has("dataFactorVars"))
        fromBeVec(requiredArray(obj, "dataFactorVars"), basket.dataFactorVars);
    if (has("dataFactorAbs"))
        fromBeVec(requiredArray(obj, "dataFactorAbs"), basket.dataFactorAbs);
    if (has("dataFactorRels"))
        fromBeVec(requiredArray(obj, "dataFactorRels"), basket.dataFactorRels);
    if (has("amount"))
        fromBeVec(requiredArray(obj, "amount"), basket.amount);
    if (has("investnames"))
        fromBeVec(requiredArray(obj, "investnames"), basket.investnames);
    return true;
}

// Formula records should be loaded before this runs: addGroupModel reaches the engine only for
// names that have a record, while the other baskets just enter the map.
void CFormulaOperateManager::loadGroupIndexSettings(QDomElement& element)
{
    const QDomElement group =
        detail::findSettingsElement(element, QStringLiteral("GroupIndex"), "CFormulaOperateManager::loadGroupIndexSettings");
    if (group.isNull())
        return;
    // The tag name of the children is not checked; each child element is taken as one basket.
    for (QDomElement e = group.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        StockWeightDetail basket;
        const QString name = e.attribute(QStringLiteral("formulaname"));
        basket.stocks = splitList(e.attribute(QStringLiteral("stock")));
        basket.formula = e.attribute(QStringLiteral("vbscript"));
        basket.weight = splitNumbers(e.attribute(QStringLiteral("weight")));
        // The settings hold a single weight list, so both weight fields start from it.
        basket.adsweight = basket.weight;
        basket.dataFactorVars = splitList(e.attribute(QStringLiteral("datafactorvar")));
        basket.dataFactorAbs = splitNumbers(e.attribute(QStringLiteral("datafactorabs")));
        basket.dataFactorRels = splitNumbers(e.attribute(QStringLiteral("datafactorrel")));
        basket.groupname = e.attribute(QStringLiteral("groupname"));
        basket.investnames = splitList(e.attribute(QStringLiteral("investname")));
        addGroupModel(name, basket);
    }
}

// Appends the elements straight to `element` and creates no GroupIndex element, so the caller has
// to pass the one that loadGroupIndexSettings looks for.
void CFormulaOperateManager::saveGroupIndexSettings(QDomElement& element, QDomDocument& document)
{
    for (auto it = m_mapGroupModel.cbegin(); it != m_mapGroupModel.cend(); ++it) {
        const StockWeightDetail& b = it.value();
        QDomElement index = document.createElement(QStringLiteral("Index"));
        // Writes the map key, so a basket added as "Demo" is saved as "DEMO". It is still found
        // after loading, as lookups convert to upper case too.
        setXmlAttribute(index, QStringLiteral("formulaname"), it.key());
        setXmlAttribute(index, QStringLiteral("groupname"), b.groupname);
        setXmlAttribute(index, QStringLiteral("investname"), joined(b.investnames));
        setXmlAttribute(index, QStringLiteral("stock"), joined(b.stocks));
        index.setAttribute(QStringLiteral("weight"), joinedNumbers(b.weight));
        setXmlAttribute(index, QStringLiteral("vbscript"), b.formula);
        setXmlAttribute(index, QStringLiteral("datafactorvar"), joined(b.dataFactorVars));
        index.setAttribute(QStringLiteral("datafactorabs"), joinedNumbers(b.dataFactorAbs));
        index.setAttribute(QStringLiteral("datafactorrel"), joinedNumbers(b.dataFactorRels));
        element.appendChild(index);
    }
}

} // namespace KQ
