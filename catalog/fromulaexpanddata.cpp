/*
 * Keeps one strategy's parameter panel in step with two text forms: an XML layout file and a
 * one-line JSON text. The constructor with a name calls loadFile, which fills the inputs,
 * variables and base settings; saveFile writes just the variables back. getParam and setParam
 * carry the name, the account and the variables through JSON, with variableText and readVariable
 * as the matching pair for a single variable. getArgvsParam turns the variables into run
 * arguments, using qstringToEpriceType for price combo boxes. The file paths come from writePath
 * and readPath, so both directions share one naming rule.
 */
#include "catalog/fromulaexpanddata.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

#include <stdexcept>

#include "catalog/catalogfiles_p.h"
#include "codehelp/filehelpers.h"
#include "common/bsondefs.h"
#include "common/jsonread.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "runsite/appfolders.h"
#include "strkit/numberformat.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

const char kSuffix[] = ".xml";

/** The file of `name` for writing: the upper-cased name. False (logged) for a name that is no file name. */
bool writePath(const QString& name, QString& path)
{
    return safeFilePath(CFromulaExpandData::getExpandFileDir(), name.toUpper(), QLatin1String(kSuffix), path);
}

/**
 * The file of `name` for reading: the upper-cased name, else the first file
 * of the folder (name order) that matches it ignoring case. False (logged)
 * for a name that is no file name; `path` is the upper-cased one when no
 * file matches.
 */
bool readPath(const QString& name, QString& path)
{
    // The name check happens here too, so a refused name never gets as far as the folder search.
    if (!writePath(name, path))
        return false;
    if (QFileInfo(path).isFile())
        return true;
    // The search uses the file name cut from the built path, so it already carries the suffix: for
    // "grid" the exact try is GRID.xml, and the search may then find Grid.xml.
    const QString found = detail::findFileIgnoringCase(CFromulaExpandData::getExpandFileDir(), QFileInfo(path).fileName());
    if (!found.isEmpty())
        path = found;
    return true;
}

// Text that is not wholly a decimal number gives 0, so "", "abc", "1.5" and "0x10" all read as 0.
// Callers therefore cannot tell a bad number from a real zero.
int toInt(const QString& text)
{
    return text.toInt(nullptr, 10);
}

/** A top-level field that must be a string; throws otherwise. */
std::string stringField(const bson::BSONObj& obj, const std::string& name)
{
    const bson::BSONElement e = obj.getField(name);
    if (e.eoo() || e.type() != bson::String)
        throw std::runtime_error("no string field " + name);
    // valuestrsize counts the closing NUL, hence the minus one. Passing the length keeps a NUL
    // inside the text from cutting it short.
    return std::string(e.valuestr(), static_cast<size_t>(e.valuestrsize() - 1));
}

// Throws as stringField does; readVariable and setParam rely on that to stop at the first bad
// field.
QString qsField(const bson::BSONObj& obj, const std::string& name)
{
    return ZB::sToQs(stringField(obj, name));
}

// Inverse of variableText. Fields are read in a fixed order and the first missing or non-string
// one ends the reading: without "use", the five texts before it are kept while the check state,
// types and position stay at their defaults. Reordering the reads changes what survives an
// incomplete text.
ExpandVariableData readVariable(const std::string& text)
{
    ExpandVariableData v;
    try {
        const bson::BSONObj obj = parseJsonText(text);
        v.name = qsField(obj, "name");
        v.value = qsField(obj, "value");
        v.bind = qsField(obj, "bind");
        v.note = qsField(obj, "note");
        // Empty parts are kept so that entries hold their index: "a,,b" gives three entries. An
        // empty text gives one empty entry, not an empty list.
        v.valueList = qsField(obj, "valueList").split(QLatin1Char(','), Qt::KeepEmptyParts);
        v.use = toInt(qsField(obj, "use")) != 0;
        v.check = toInt(qsField(obj, "check")) != 0;
        v.showType = toInt(qsField(obj, "showType"));
        v.comboType = toInt(qsField(obj, "comboType"));
        v.posRow = toInt(qsField(obj, "posRow"));
        v.posCol = toInt(qsField(obj, "posCol"));
    } catch (...) {
        // What was read stays; the rest keeps its defaults.
    }
    return v;
}

// Numbers and flags are written as strings because readVariable takes every field through
// stringField, which throws on any other type. The value list is joined by commas, so an entry
// must not contain a comma if it is to come back whole.
std::string variableText(const ExpandVariableData& v)
{
    bson::BSONObjBuilder b;
    b.append("name", toUtf8(v.name));
    b.append("value", toUtf8(v.value));
    b.append("bind", toUtf8(v.bind));
    b.append("note", toUtf8(v.note));
    b.append("valueList", toUtf8(v.valueList.join(QLatin1Char(','))));
    b.append("use", v.use ? "1" : "0");
    b.append("check", v.check ? "1" : "0");
    b.append("showType", std::to_string(v.showType));
    b.append("comboType", std::to_string(v.comboType));
    b.append("posRow", std::to_string(v.posRow));
    b.append("posCol", std::to_string(v.posCol));
    return b.obj().jsonString(bson::Strict, false);
}

} // namespace

CFromulaExpandData::CFromulaExpandData() = default;

CFromulaExpandData::CFromulaExpandData(const QString& formula)
    : m_qsFormula(formula)
{
    // Only these three differ from the member defaults in the header. loadFile does not touch
    // them, so they outlast every reload.
    if (formula == QString::fromUtf8(GRID_KIND_OPTION)) {
        min_buy_volume = 1;
        max_sell_volume = 1;
        back_price_type = 14;
    }
    loadFile();
}

QString CFromulaExpandData::getExpandFileDir()
{
    return getRootDir() + QStringLiteral("/python/formulaLayout");
}

void CFromulaExpandData::loadFile()
{
    // Emptied before anything can fail, so each early return below leaves an empty panel and not
    // the previous strategy's rows.
    m_lstInput.clear();
    m_lstVariable.clear();
    m_mapBase.clear();

    QString path;
    if (!readPath(m_qsFormula, path))
        return;
    const QString parseError = QString::fromStdString(utils::logPrefix(this, "KQ::CFromulaExpandData::loadFile"))
        + QStringLiteral("load file [%1] parse error").arg(m_qsFormula);
    const QFileInfo info(path);
    // Checked ahead of the read so that an oversized file gets its own log line instead of the
    // parse error. The same limit goes to the reader again, which covers a file that grows in
    // between.
    if (info.isFile() && info.size() > detail::kMaxCatalogFileBytes) {
        QV_ERROR(g_MWStdLogger, QStringLiteral("[KQ::CFromulaExpandData::loadFile] %1 refused, over %2 bytes")
                                    .arg(path)
                                    .arg(detail::kMaxCatalogFileBytes));
        return;
    }
    QByteArray bytes;
    QDomDocument doc;
    // The order matters: the file must exist before it is read, and the bytes must be there before
    // they are parsed. All three failures share one log line.
    if (!info.isFile()
        || !QReadRegularFile(path, detail::kMaxCatalogFileBytes, QStringLiteral("[catalog] parameter panel"), bytes)
        || !readXmlDocument(bytes, doc)) {
        QV_ERROR(g_MWStdLogger, parseError);
        return;
    }

    // The tag is spelled this way in the layout files; correcting it here would make existing
    // inputs disappear. When the section is absent, item(0) is a null node and the loop simply
    // does not run. The tag names of the children are not checked.
    const QDomElement input = doc.elementsByTagName(QStringLiteral("intput")).item(0).toElement();
    for (QDomElement e = input.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        ExpandInputData d;
        d.name = e.attribute(QStringLiteral("name"));
        d.value = toInt(e.attribute(QStringLiteral("value")));
        d.note = e.attribute(QStringLiteral("note"));
        d.min = toInt(e.attribute(QStringLiteral("min")));
        d.max = toInt(e.attribute(QStringLiteral("max")));
        d.step = toInt(e.attribute(QStringLiteral("step")));
        m_lstInput.append(d);
    }

    const QDomElement variables = doc.elementsByTagName(QStringLiteral("variable")).item(0).toElement();
    for (QDomElement e = variables.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        ExpandVariableData v;
        v.name = e.attribute(QStringLiteral("name"));
        v.bind = e.attribute(QStringLiteral("bind"));
        v.value = e.attribute(QStringLiteral("value"));
        v.note = e.attribute(QStringLiteral("note"));
        const QString type = e.attribute(QStringLiteral("type"));
        // The type is compared case-sensitively, and any unknown or absent type becomes a plain
        // input box (0). For a check box, "true" in any case sets the state, and the text itself
        // also stays in the value.
        if (type == QLatin1String("checkBox")) {
            v.showType = 1;
            v.check = v.value.toUpper() == QLatin1String("TRUE");
        } else if (type == QLatin1String("combo")) {
            v.showType = 2;
            // Only "price", in any case, selects 0, the kind whose names getArgvsParam converts to
            // numbers. Anything else, including an absent attribute, gives 1.
            v.comboType = e.attribute(QStringLiteral("comboType")).toUpper() == QLatin1String("PRICE") ? 0 : 1;
            v.valueList = e.attribute(QStringLiteral("list")).split(QLatin1Char(','), Qt::KeepEmptyParts);
        } else {
            v.showType = 0;
        }
        if (e.hasAttribute(QStringLiteral("pos"))) {
            // Column comes first, then row: "3,5" gives column 3 and row 5. With more than two
            // parts the last one is the row; with fewer than two the defaults stay.
            const QStringList parts = e.attribute(QStringLiteral("pos")).split(QLatin1Char(','), Qt::KeepEmptyParts);
            if (parts.size() >= 2) {
                v.posCol = toInt(parts.first());
                v.posRow = toInt(parts.last());
            }
        }
        m_lstVariable.append(v);
    }

    const QDomElement base = doc.elementsByTagName(QStringLiteral("base")).item(0).toElement();
    for (QDomElement e = base.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        ExpandVariableData v;
        v.name = e.attribute(QStringLiteral("name"));
        v.value = e.attribute(QStringLiteral("value"));
        v.note = e.attribute(QStringLiteral("note"));
        // Every name other than "period" and "accounts" lands on key 0. Inserting replaces, so of
        // several items with one key the last in the file remains.
        int key = 0;
        if (v.name == QLatin1String("period"))
            key = 1;
        else if (v.name == QLatin1String("accounts"))
            key = 3;
        m_mapBase.insert(key, v);
    }
}

void CFromulaExpandData::saveFile()
{
    QString path;
    // The target is the upper-cased file even when loadFile found one in another case. On a
    // case-sensitive file system this creates a second file, which readPath then prefers.
    if (!writePath(m_qsFormula, path))
        return;
    QDomDocument doc;
    // Must be the document's first node, since an XML declaration is valid only at the very start.
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QLatin1String(XML_DECLARATION)));
    QDomElement root = doc.createElement(QStringLiteral("KQStageLayout"));
    doc.appendChild(root);
    QDomElement control = doc.createElement(QStringLiteral("control"));
    control.setAttribute(QStringLiteral("note"), QStringLiteral("控件"));
    root.appendChild(control);
    QDomElement variables = doc.createElement(QStringLiteral("variable"));
    variables.setAttribute(QStringLiteral("note"), QStringLiteral("控件"));
    control.appendChild(variables);
    for (const ExpandVariableData& v : m_lstVariable) {
        QDomElement item = doc.createElement(QStringLiteral("item"));
        setXmlAttribute(item, QStringLiteral("name"), v.name);
        setXmlAttribute(item, QStringLiteral("bind"), v.bind);
        setXmlAttribute(item, QStringLiteral("note"), v.note);
        if (v.showType == 1) {
            item.setAttribute(QStringLiteral("type"), QStringLiteral("checkBox"));
            // Written from the check state, not from the value text, so an edit to a check box has
            // to set the state to be saved. loadFile upper-cases the word before comparing, so
            // "True" reads back as checked.
            item.setAttribute(QStringLiteral("value"), v.check ? QStringLiteral("True") : QStringLiteral("False"));
        } else if (v.showType == 2) {
            item.setAttribute(QStringLiteral("type"), QStringLiteral("combo"));
            item.setAttribute(QStringLiteral("comboType"), v.comboType == 0 ? QStringLiteral("price")
                                                                            : QStringLiteral("divid"));
            setXmlAttribute(item, QStringLiteral("list"), v.valueList.join(QLatin1Char(',')));
            setXmlAttribute(item, QStringLiteral("value"), v.value);
        } else {
            // loadFile has no branch for this word; it reads back as an input box through the
            // fallback.
            item.setAttribute(QStringLiteral("type"), QStringLiteral("intput"));
            setXmlAttribute(item, QStringLiteral("value"), v.value);
        }
        variables.appendChild(item);
    }
    detail::writeCatalogFile(path, "parameter panel", doc.toString(4).toUtf8());
}

// Each variable is a JSON text held inside a string field, so two variables give "variableSize" as
// "2" and the fields "0" and "1". setParam looks the rows up by these numbers, so the count and
// the numbering must agree. The 512 is just a starting buffer size.
std::string CFromulaExpandData::getParam()
{
    bson::BSONObjBuilder b(512);
    b.append("m_qsFormula", toUtf8(m_qsFormula));
    b.append("m_qsAccount", toUtf8(m_qsAccount));
    b.append("variableSize", std::to_string(m_lstVariable.size()));
    for (int i = 0; i < m_lstVariable.size(); ++i)
        b.append(std::to_string(i), variableText(m_lstVariable.at(i)));
    return b.obj().jsonString(bson::Strict, false);
}

void CFromulaExpandData::setParam(std::string& text)
{
    try {
        const bson::BSONObj obj = parseJsonText(text);
        // Cleared only after the outer text has parsed; moving this up would lose the variables on
        // bad input.
        m_lstVariable.clear();
        m_qsFormula = qsField(obj, "m_qsFormula");
        m_qsAccount = qsField(obj, "m_qsAccount");
        // A count that is no number, or is negative, reads no rows. If it exceeds the rows
        // present, the first missing one throws and ends the loop: "3" with only "0" and "1" gives
        // two variables. A damaged row does not stop it, because readVariable catches its own
        // errors and a partly filled variable keeps the place.
        const int count = toInt(qsField(obj, "variableSize"));
        for (int i = 0; i < count; ++i)
            m_lstVariable.append(readVariable(stringField(obj, std::to_string(i))));
    } catch (...) {
        // Quietly, as the strategy settings expect: what was read stays.
    }
}

void CFromulaExpandData::getArgvsParam(QMap<QString, QString>& args)
{
    if (m_lstVariable.isEmpty())
        return;
    args.clear();
    for (const ExpandVariableData& v : m_lstVariable) {
        // Price combo boxes hold a Chinese price name, which is passed on as its number; all other
        // kinds pass their value text unchanged.
        if (v.showType == 2 && v.comboType == 0)
            args.insert(v.bind, ZB::formatIntNumber(qstringToEpriceType(v.value), 0, ZB::NoNumberFormat));
        else
            args.insert(v.bind, v.value);
    }
    // Inserted last, so a variable bound to "account" cannot replace the panel's account.
    args.insert(QStringLiteral("account"), m_qsAccount);
}

mwservice::EPriceType CFromulaExpandData::qstringToEpriceType(const QString& name)
{
    static const struct
    {
        const char* name;
        mwservice::EPriceType type;
    } kTable[] = {
        {"卖五价", mwservice::EPriceType_Ask5},
        {"卖四价", mwservice::EPriceType_Ask4},
        {"卖三价", mwservice::EPriceType_Ask3},
        {"卖二价", mwservice::EPriceType_Ask2},
        {"卖一价", mwservice::EPriceType_Ask1},
        {"最新价", mwservice::EPriceType_Latest},
        {"买一价", mwservice::EPriceType_Bid1},
        {"买二价", mwservice::EPriceType_Bid2},
        {"买三价", mwservice::EPriceType_Bid3},
        {"买四价", mwservice::EPriceType_Bid4},
        {"买五价", mwservice::EPriceType_Bid5},
        {"涨跌停价", mwservice::EPriceType_Limit},
        {"挂单价", mwservice::EPriceType_Resting},
        {"对手价", mwservice::EPriceType_Counterparty},
        {"市价即成剩撤", mwservice::EPriceType_MarketFakCancel},
        {"市价即全成否则撤", mwservice::EPriceType_MarketFokCancel},
        {"市价剩转限价", mwservice::EPriceType_MarketRestLimit},
        {"最优五档即时成交剩余撤销申报", mwservice::EPriceType_Best5CancelDecl},
        {"最优五档即时成交剩转限价申报", mwservice::EPriceType_Best5LimitDecl},
        {"对手方最优价格委托", mwservice::EPriceType_CounterpartyBest},
        {"本方最优价格委托", mwservice::EPriceType_OwnBest},
        {"即时成交剩余撤销委托", mwservice::EPriceType_FakCancel},
        {"最优五档即时成交剩余撤销委托", mwservice::EPriceType_Best5Cancel},
        {"全额成交或撤销委托", mwservice::EPriceType_FokCancel},
        {"科创板盘后定价", mwservice::EPriceType_StarAfterHours},
    };
    // Compared as UTF-8 bytes, so the table's literals must be compiled as UTF-8. The match is
    // exact: a name with a blank around it falls through to the latest price.
    const QByteArray utf8 = name.toUtf8();
    for (const auto& entry : kTable) {
        if (utf8 == QByteArray(entry.name))
            return entry.type;
    }
    return mwservice::EPriceType_Latest;
}

} // namespace KQ
