// Formula file import and the export-password test of the catalog manager.
#include "catalog/formulaoperatemanager.h"

#include <QFileInfo>

#include "catalog/bsonfields_p.h"
#include "catalog/catalogfiles_p.h"
#include "codehelp/filehelpers.h"
#include "codehelp/formulacipher.h"
#include "common/jsonread.h"
#include "common/log.h"
#include "common/textutil.h"
#include "runsite/config.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

/** The key of exported formula files: the setting "formulaFile/key", "QMVT5274" when unset or empty. */
std::string formulaFileKey()
{
    const QString key = getConfig()->value(QStringLiteral("formulaFile/key")).toString();
    return key.isEmpty() ? std::string("QMVT5274") : toUtf8(key);
}

// Falls back to a fixed text, so that a log line never ends without a reason.
QString errorText(const std::exception& e)
{
    const std::string message = jsonErrorText(e);
    return message.empty() ? QStringLiteral("Unknown exception") : QString::fromStdString(message);
}

} // namespace

bool CFormulaOperateManager::tryImportFormula(const QString& path, CFormulaDetail& detail, QString& script,
                                              StockWeightDetail& basket)
{
    // The formula name is the file name up to its first dot, in upper case: "ma.v2.dat" gives
    // "MA".
    const QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0).toUpper();
    // The path comes from a file dialog: a pipe or a device is refused, and
    // nothing past the cap is read.
    QByteArray bytes;
    if (!QReadRegularFile(path, detail::kMaxCatalogFileBytes, QStringLiteral("CFormulaTree::importFormula"), bytes))
        return false;
    std::string plain;
    if (!decrypt(bytes.constData(), static_cast<uint64_t>(bytes.size()), formulaFileKey(), plain))
        return false;

    bson::BSONObj outer;
    try {
        // The decrypted text must be a JSON document. Its fields isgroup, content, detail and, for
        // a basket, group are read further down.
        outer = parseJsonText(plain);
    } catch (const std::exception& e) {
        QV_ERROR(g_MWStdLogger, QString("CFormulaTree::importFormula bson parse error, errorMsg: %1").arg(errorText(e)));
        return false;
    } catch (...) {
        QV_ERROR(g_MWStdLogger, "CFormulaTree::importFormula bson parse error, unknown error.");
        return false;
    }

    // Filled aside: the caller's records change only when everything read.
    CFormulaDetail record(detail);
    if (record.m_backtestparam) // shared by copies: never change the caller's through this one
        record.m_backtestparam.reset(new se::BackTestParam(*record.m_backtestparam));
    QString text;
    StockWeightDetail group(basket);
    try {
        const bson::BSONElement isGroup = outer.getField("isgroup");
        // Only a BSON boolean true makes this a basket; a missing field or the number 1 counts as
        // a plain formula.
        const bool flag = isGroup.type() == bson::Bool && isGroup.boolean();
        const bson::BSONElement content = outer.getField("content");
        // The script is converted from GBK, unlike the other texts. If content is absent or no
        // string, the script stays empty and the caller's one is replaced by that.
        if (content.type() == bson::String)
            text = ZB::sToQsGBK(detail::stringBytes(content));
        bson::BSONObj document;
        const bson::BSONElement inner = outer.getField("detail");
        if (!inner.eoo()) {
            if (inner.type() == bson::Object) {
                // getOwned copies the data; without it the object would be a view into the buffer
                // of `outer`.
                document = inner.Obj().getOwned();
            } else {
                // The detail may also come as JSON text inside a string. If that text can't be
                // parsed, an empty document is used and the import goes on.
                const std::string innerText = detail::requiredString(outer, "detail");
                try {
                    document = parseJsonText(innerText);
                } catch (...) {
                    QV_ERROR(g_MWStdLogger, "importFormula detail parse error");
                    document = bson::BSONObj();
                }
            }
        }
        // The group text is needed only for a basket. The copy is filled, so a throw here leaves
        // the caller's basket alone.
        if (flag)
            fromGroupBson(name, ZB::sToQs(detail::requiredString(outer, "group")), group);
        fromBson(name, document, record);
    } catch (const std::exception& e) {
        QV_ERROR(g_MWStdLogger, QString("CFormulaTree::importFormula import error, errorMsg: %1").arg(errorText(e)));
        return false;
    } catch (...) {
        QV_ERROR(g_MWStdLogger, "CFormulaTree::importFormula import error, errorMsg: unknown error.");
        return false;
    }
    // Nothing after this point can fail, so the three outputs change together or not at all.
    detail = record;
    script = text;
    basket = group;
    return true;
}

// Searches the descendants of `node` for a formula with exportUsePwd set; the node itself is not
// tested. `found` is only ever set to true, so the caller must start it as false.
void CFormulaOperateManager::hasExportUserPwd(CFormulaCatalogDetail* node, bool& found, QString& name)
{
    if (!node)
        return;
    const QVector<CFormulaCatalogDetail*> children = node->children();
    for (int i = children.size() - 1; i >= 0; --i) {
        CFormulaCatalogDetail* child = children.at(i);
        if (!child)
            continue;
        // A child without a formula record, such as a folder, is not a match, but its own children
        // are still searched.
        const CFormulaDetailPtr record = getFormula(child->catalogName());
        if (record && record->exportUsePwd) {
            name = child->catalogName();
            found = true;
            return;
        }
        hasExportUserPwd(child, found, name);
    }
}

} // namespace KQ
