// Index data and extended data of the formula manager.
#include "formula/formulamanager.h"

#include <QSet>
#include <QStringList>

#include <boost/asio/post.hpp>

#include <fmt/format.h>

#include "calcor/enginehooks.h"
#include "calcor/formuladispatch.h"
#include "records/marketmaps.h"

namespace KQ {

namespace {

// The kinds of `uploadExtendDataToServer`: "扩展数据" and "外部数据".
const char* const kExtendDataKind = "\xe6\x89\xa9\xe5\xb1\x95\xe6\x95\xb0\xe6\x8d\xae";
// Compared byte for byte with `kind`, so a caller has to pass the same UTF-8 text.
const char* const kExternalDataKind = "\xe5\xa4\x96\xe9\x83\xa8\xe6\x95\xb0\xe6\x8d\xae";

// The script functions whose first argument names an extended-data series.
const char* const kExtendMarkers[] = {"extdata('", "extdatarange('", "extdatamatch('", "extdatarank('"};

} // namespace

void CFormulaManager::storeData(se::RPCImportDataParam& record, boost::function<void(int)> callback)
{
    // Works on the caller's own record: after the call it holds the engine's market and code. The
    // market has to be converted first, because the next line converts the code under the market
    // already in the engine's notation.
    record.m_strMarket = getMarketInKwpl(record.m_strMarket);
    record.m_strCode = getStockCodeInKwpl(record.m_strMarket, record.m_strCode);
    se::storeData(record, callback);
}

void CFormulaManager::generateIndexData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                                        IndexProgressCallback callback)
{
    // The pointer is copied to a local so that the task captures the engine and not the manager.
    // The engine therefore has to outlive every task posted this way.
    se::FormulaDispatch* engine = m_pFormulaDispatch;
    // The method returns before the engine has done the work. `param`, `texts` and `callback` are
    // captured by value, since the caller's references may be gone when the task runs.
    boost::asio::post(*m_pQuoterStrand3,
                      [engine, param, texts, callback] { engine->generateIndexData(param, texts, callback); });
}

void CFormulaManager::updateExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                                       IndexProgressCallback callback)
{
    se::FormulaDispatch* engine = m_pFormulaDispatch;
    // Uses the same `m_pQuoterStrand3` as `generateIndexData`, so both kinds of work go through
    // one queue; the captures are copies for the same reason.
    boost::asio::post(*m_pQuoterStrand3,
                      [engine, param, texts, callback] { engine->updateExtendData(param, texts, callback); });
}

void CFormulaManager::updateAddExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                                          IndexProgressCallback callback)
{
    se::FormulaDispatch* engine = m_pFormulaDispatch;
    boost::asio::post(*m_pQuoterStrand3,
                      [engine, param, texts, callback] { engine->updateAddExtendData(param, texts, callback); });
}

void CFormulaManager::updateExtendData(const std::string& /*name*/, IndexTextMap& /*texts*/,
                                       IndexProgressCallback /*callback*/)
{
}

void CFormulaManager::updateCloudExtendData(const std::string& /*name*/, const se::RPCIndexDataParam& /*param*/,
                                            boost::function<void(const std::string&)> /*callback*/)
{
}

bool CFormulaManager::importIndexData(const std::string& file)
{
    return m_pFormulaDispatch->importIndexData(file);
}

bool CFormulaManager::importIndexGeneral(const std::string& file)
{
    return m_pFormulaDispatch->importIndexGeneral(file);
}

void CFormulaManager::saveIndexData()
{
    // This overload without arguments concerns index data; the one with a `CFormulaDetail` saves a
    // formula definition.
    m_pFormulaDispatch->IndexSaveData();
}

std::vector<std::string> CFormulaManager::getIndexDataList()
{
    return m_pFormulaDispatch->getIndexDataList();
}

bool CFormulaManager::removeIndexData(std::string name)
{
    return m_pFormulaDispatch->removeIndexData(name);
}

bool CFormulaManager::renameIndexData(std::string oldName, std::string newName)
{
    return m_pFormulaDispatch->renameIndexData(oldName, newName);
}

void CFormulaManager::stopGenerateIndexData(std::string name)
{
    // Called directly and not posted to `m_pQuoterStrand3`, so the stop request does not wait
    // behind generation tasks queued there.
    m_pFormulaDispatch->stopGenerateIndexData(name);
}

se::IndexStoragePtr CFormulaManager::getIndexData(std::string name)
{
    return m_pFormulaDispatch->getIndexData(name);
}

namespace {

se::RPCExportDataParam toEngineExport(CFormulaManager* manager, const se::RPCExportDataParam& request)
{
    // `exportData` and `removeData` take their request by non-const reference, yet the conversion
    // is made on a copy, so the caller's request keeps its own notation and can be used again
    // without being converted twice.
    se::RPCExportDataParam copy = request;
    copy.m_strMarket = getMarketInKwpl(copy.m_strMarket);
    // Both the single code and the list below are converted under the market as rewritten one line
    // earlier; swapping the steps would change the market the conversion is given.
    copy.m_strCode = manager->getStockCodeInKwpl(copy.m_strMarket, copy.m_strCode);
    for (std::string& code : copy.m_vecCodes)
        code = manager->getStockCodeInKwpl(copy.m_strMarket, code);
    return copy;
}

} // namespace

void CFormulaManager::exportData(se::RPCExportDataParam& request,
                                 boost::function<void(std::string, std::string, std::string&)> callback)
{
    m_pFormulaDispatch->exportData(toEngineExport(this, request),
                                   [callback](std::string a, std::string b, std::string c) {
                                       // The subscriber takes its third text by non-const
                                       // reference. The handler's own `c` serves for that, so a
                                       // change made by the subscriber stays in this copy.
                                       if (callback)
                                           callback(a, b, c);
                                   });
}

void CFormulaManager::removeData(se::RPCExportDataParam& request, boost::function<void(int)> callback)
{
    m_pFormulaDispatch->removeData(toEngineExport(this, request), callback);
}

void CFormulaManager::getExtendShowData(se::RPCExtendDataShowParam& param)
{
    m_pFormulaDispatch->getExtendShowData(param);
}

void CFormulaManager::clearExtendCache(const std::string& name)
{
    m_pFormulaDispatch->clearExtendCache(name);
}

double CFormulaManager::getExtendValue(const std::string& first, const std::string& second, int64_t time)
{
    return m_pFormulaDispatch->getExtendValue(first, second, time);
}

void CFormulaManager::getGroupExtendNames(QString& formulaName, QVector<QString>& names)
{
    QString script;
    requestVBScript(formulaName, QString(), script, nullptr);
    // An empty script leaves `names` as it was, whereas a script without any marker clears it. The
    // code returned by `requestVBScript` is not looked at.
    if (script.isEmpty())
        return;

    // A set, so a series used several times in the script is reported once. Its iteration order is
    // unspecified, and so is the order of `names`.
    QSet<QString> found;
    const QStringList lines = script.split(QStringLiteral("\n"));
    for (QString line : lines) {
        // Cuts at the first `//` wherever it stands, so that calls in a line comment are not
        // counted. Block comments are not recognised.
        const int comment = line.indexOf(QStringLiteral("//"));
        if (comment >= 0)
            line.truncate(comment);
        for (const char* marker : kExtendMarkers) {
            // Splitting leaves one part after each occurrence, and part 0 is the text before the
            // first, hence the loop from 1. For `A:extdata('abc',1)+extdata('de',0)` parts 1 and 2
            // start with `abc'` and `de'`; the text up to the quote gives abc and de, listed later
            // as ABC and DE. The match is case-sensitive and allows no space before the quote.
            const QStringList parts = line.split(QLatin1String(marker));
            for (int i = 1; i < parts.size(); ++i)
                found.insert(parts[i].section(QLatin1Char('\''), 0, 0));
        }
    }
    names.clear();
    for (const QString& name : found)
        names.append(name.toUpper());
}

void CFormulaManager::generateExtendDataBySheet(se::RPCExtendSheetDataParam& param, IndexProgressCallback callback)
{
    m_pFormulaDispatch->generateExtendDataBySheet(param, callback);
}

void CFormulaManager::downServerAndGenerateData(
    int kind, std::vector<std::string>& names,
    boost::function<void(std::vector<std::string>&, std::map<std::string, std::vector<std::pair<int64_t, double>>>)>
        callback)
{
    std::map<std::string, std::vector<std::pair<int64_t, double>>> data;
    // The engine call has to stay on the left of `&&`: it then runs even without a callback. When
    // it returns false the callback is not called, so the caller gets no sign of the failure.
    // `names` is the caller's own vector in both calls.
    if (m_pFormulaDispatch->downServerAndGenerateData(kind, names, data) && callback)
        callback(names, data);
}

void CFormulaManager::uploadExtendDataToServer(const std::string& kind, std::vector<QString>& names)
{
    // A null prefix marks a kind that matches neither constant; the names are then skipped.
    const char* prefix = nullptr;
    const char* type = nullptr;
    if (kind == kExtendDataKind) {
        prefix = "EP";
        type = "0";
    } else if (kind == kExternalDataKind) {
        prefix = "ED";
        type = "3001";
    }
    std::vector<std::string> items;
    if (prefix) {
        for (const QString& name : names) {
            const QByteArray bytes = name.toUtf8();
            // Gives four fields joined by dots, with the name last: a series ABC becomes
            // `EP.0.0.ABC` for the first kind and `ED.0.3001.ABC` for the second. A dot within a
            // name is not escaped.
            items.push_back(fmt::format("{}.{}.{}.{}", prefix, 0, type,
                                        std::string(bytes.constData(), static_cast<size_t>(bytes.size()))));
        }
    }
    // Also called with an empty list, when the kind is unknown or `names` is empty.
    m_pFormulaDispatch->writeUploadInfo(items);
}

} // namespace KQ
