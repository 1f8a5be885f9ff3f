/*
 * Binds type names to C++ types in Qt's meta-type registry, so that queued signals can copy their
 * arguments between threads. One function goes through the list of names and hands each to a
 * template helper, which registers it unless the name is taken. The bindings live in Qt's
 * process-wide registry; nothing is stored here.
 */
#include "formula/icmetatypes.h"

#include <QByteArray>
#include <QMetaObject>

#include <map>

namespace KQ {

namespace {

template <typename T>
void registerOnce(const char* name)
{
    // Qt looks argument types up by their normalized spelling, so the check and the registration
    // must both use it. For example "QVector<KQ::CFormulaParam >" loses the blank before the
    // closing bracket.
    const QByteArray normalized = QMetaObject::normalizedType(name);
    // The test goes by name alone and does not compare the type already bound to that name with T.
    if (QMetaType::type(normalized.constData()) != QMetaType::UnknownType)
        return;
    qRegisterMetaType<T>(normalized.constData());
}

} // namespace

void registerIcMetaTypes()
{
    // The lookup goes by the text of the signal's signature, which writes `string` and not
    // `std::string`, so the short form is registered as a further name of the declared type.
    // References need no entry: "const se::RPCFormulaResultPtr&" normalizes to
    // "se::RPCFormulaResultPtr".
    registerOnce<std::string>("string");
    registerOnce<std::vector<std::string>>("vector<string>");
    registerOnce<se::RPCFormulaMetaResult>("se::RPCFormulaMetaResult");
    registerOnce<se::RPCFormulaResult>("se::RPCFormulaResult");
    registerOnce<se::RPCFormulaInstantResult>("se::RPCFormulaInstantResult");
    registerOnce<std::vector<se::RPCFormulaInstantResult>>("vector<se::RPCFormulaInstantResult>");
    registerOnce<std::vector<se::RPCFormulaMetaResult>>("vector<se::RPCFormulaMetaResult>");
    registerOnce<std::vector<se::RPCFormulaResult>>("vector<se::RPCFormulaResult>");
    registerOnce<se::RPCFormulaMetaResultPtr>("se::RPCFormulaMetaResultPtr");
    registerOnce<se::RPCFormulaResultPtr>("se::RPCFormulaResultPtr");
    registerOnce<se::RPCFormulaInstantResultPtr>("se::RPCFormulaInstantResultPtr");
    registerOnce<std::vector<se::RPCFormulaInstantResultPtr>>("vector<se::RPCFormulaInstantResultPtr>");
    registerOnce<std::vector<se::RPCFormulaMetaResultPtr>>("vector<se::RPCFormulaMetaResultPtr>");
    registerOnce<std::vector<se::RPCFormulaResultPtr>>("vector<se::RPCFormulaResultPtr>");
    // Normalization drops the blank after the comma, so signatures written with or without it find
    // the same entry.
    registerOnce<std::map<std::string, std::vector<quoter::QuoterBasePtr>>>(
        "map<string, vector<quoter::QuoterBasePtr>>");
    registerOnce<KQ::CMessage>("KQ::CMessage");
    registerOnce<KQ::CStockDetail>("KQ::CStockDetail");
    registerOnce<QList<KQ::CStockDetail>>("QList<KQ::CStockDetail>");
    registerOnce<ZB::EDockWindowChangeAct>("ZB::EDockWindowChangeAct");
    registerOnce<se::RPCGroupResultPtr>("se::RPCGroupResultPtr");
    registerOnce<std::vector<se::RPCGroupResultPtr>>("vector<se::RPCGroupResultPtr>");
    registerOnce<KQ::EIndexViewType>("KQ::EIndexViewType");
    registerOnce<quoter::QuoterBasePtr>("quoter::QuoterBasePtr");
    registerOnce<quoter::MetaCacheData>("quoter::MetaCacheData");
    registerOnce<std::vector<mwservice::IDataPtr>>("vector<mwservice::IDataPtr>");
    registerOnce<std::vector<double>>("vector<double>");
    registerOnce<QVector<KQ::CFormulaParam>>("QVector<KQ::CFormulaParam >");
    registerOnce<mwservice::IDataPtr>("mwservice::IDataPtr");
    registerOnce<std::vector<se::RPCFormulaParam>>("vector<se::RPCFormulaParam >");
    // These three names stand without "KQ::" because signatures written inside the namespace use
    // the bare form.
    registerOnce<KQ::FormulasResponseCallback>("FormulasResponseCallback");
    registerOnce<KQ::FormulaRealtimeCallback>("FormulaRealtimeCallback");
    registerOnce<KQ::FormulaHistoryCallback>("FormulaHistoryCallback");
    registerOnce<se::PushQuoteParam>("se::PushQuoteParam");
    registerOnce<se::EProxyType>("se::EProxyType");
    registerOnce<se::RPCStdOutPutDataPtr>("se::RPCStdOutPutDataPtr");
    registerOnce<std::vector<se::PassorderArgumentsPtr>>("vector<se::PassorderArgumentsPtr>");
    registerOnce<std::vector<int>>("vector<int>");
    registerOnce<se::RPCArguOptParam>("se::RPCArguOptParam");
}

} // namespace KQ
