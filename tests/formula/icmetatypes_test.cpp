/*
 * Checks that the argument types of the formula library are known to Qt's meta-type system. A
 * table of names is compared with the ids Qt gives for the C++ types, a repeated registration is
 * watched for new ids, and the methods of three managers are walked to look up their parameter
 * types. The tests share Qt's process-wide type registry. The first and the last make no
 * registration call themselves, so the names have to be bound before they run.
 */
#include <gtest/gtest.h>

#include <QMetaMethod>

#include <map>
#include <set>

#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "formula/mergerequestmanager.h"
#include "formula/messagecentermanager.h"

namespace {

// Two empty types that mark positions in Qt's sequence of type ids. Nothing else may register
// them: a type already known gives back its old id, and the distance between the two would then
// prove nothing.
struct ProbeA
{
};
struct ProbeB
{
};

} // namespace

// Stays outside the unnamed namespace, because the macro specializes a Qt template and that must
// happen at global scope.
Q_DECLARE_METATYPE(ProbeA)
Q_DECLARE_METATYPE(ProbeB)

namespace {

TEST(IcMetaTypes, EveryNameIsBoundToItsType)
{
    // Each row pairs a name with the id found through the C++ type alone, so the two sides are
    // independent. An unbound name looks up as 0 and a name bound to another type gives that
    // type's id; both fail.
    const std::pair<const char*, int> names[] = {
        {"string", qMetaTypeId<std::string>()},
        {"vector<string>", qMetaTypeId<std::vector<std::string>>()},
        {"se::RPCFormulaMetaResult", qMetaTypeId<se::RPCFormulaMetaResult>()},
        {"se::RPCFormulaResult", qMetaTypeId<se::RPCFormulaResult>()},
        {"se::RPCFormulaInstantResult", qMetaTypeId<se::RPCFormulaInstantResult>()},
        {"vector<se::RPCFormulaInstantResult>", qMetaTypeId<std::vector<se::RPCFormulaInstantResult>>()},
        {"vector<se::RPCFormulaMetaResult>", qMetaTypeId<std::vector<se::RPCFormulaMetaResult>>()},
        {"vector<se::RPCFormulaResult>", qMetaTypeId<std::vector<se::RPCFormulaResult>>()},
        {"se::RPCFormulaMetaResultPtr", qMetaTypeId<se::RPCFormulaMetaResultPtr>()},
        {"se::RPCFormulaResultPtr", qMetaTypeId<se::RPCFormulaResultPtr>()},
        {"se::RPCFormulaInstantResultPtr", qMetaTypeId<se::RPCFormulaInstantResultPtr>()},
        {"vector<se::RPCFormulaInstantResultPtr>", qMetaTypeId<std::vector<se::RPCFormulaInstantResultPtr>>()},
        {"vector<se::RPCFormulaMetaResultPtr>", qMetaTypeId<std::vector<se::RPCFormulaMetaResultPtr>>()},
        {"vector<se::RPCFormulaResultPtr>", qMetaTypeId<std::vector<se::RPCFormulaResultPtr>>()},
        {"map<string, vector<quoter::QuoterBasePtr>>",
         qMetaTypeId<std::map<std::string, std::vector<quoter::QuoterBasePtr>>>()},
        {"KQ::CMessage", qMetaTypeId<KQ::CMessage>()},
        {"KQ::CStockDetail", qMetaTypeId<KQ::CStockDetail>()},
        {"QList<KQ::CStockDetail>", qMetaTypeId<QList<KQ::CStockDetail>>()},
        {"ZB::EDockWindowChangeAct", qMetaTypeId<ZB::EDockWindowChangeAct>()},
        {"se::RPCGroupResultPtr", qMetaTypeId<se::RPCGroupResultPtr>()},
        {"vector<se::RPCGroupResultPtr>", qMetaTypeId<std::vector<se::RPCGroupResultPtr>>()},
        {"KQ::EIndexViewType", qMetaTypeId<KQ::EIndexViewType>()},
        {"quoter::QuoterBasePtr", qMetaTypeId<quoter::QuoterBasePtr>()},
        {"quoter::MetaCacheData", qMetaTypeId<quoter::MetaCacheData>()},
        {"vector<mwservice::IDataPtr>", qMetaTypeId<std::vector<mwservice::IDataPtr>>()},
        {"vector<double>", qMetaTypeId<std::vector<double>>()},
        {"QVector<KQ::CFormulaParam >", qMetaTypeId<QVector<KQ::CFormulaParam>>()},
        {"mwservice::IDataPtr", qMetaTypeId<mwservice::IDataPtr>()},
        {"vector<se::RPCFormulaParam >", qMetaTypeId<std::vector<se::RPCFormulaParam>>()},
        {"FormulasResponseCallback", qMetaTypeId<KQ::FormulasResponseCallback>()},
        {"FormulaRealtimeCallback", qMetaTypeId<KQ::FormulaRealtimeCallback>()},
        {"FormulaHistoryCallback", qMetaTypeId<KQ::FormulaHistoryCallback>()},
        {"se::PushQuoteParam", qMetaTypeId<se::PushQuoteParam>()},
        {"se::EProxyType", qMetaTypeId<se::EProxyType>()},
        {"se::RPCStdOutPutDataPtr", qMetaTypeId<se::RPCStdOutPutDataPtr>()},
        {"vector<se::PassorderArgumentsPtr>", qMetaTypeId<std::vector<se::PassorderArgumentsPtr>>()},
        {"vector<int>", qMetaTypeId<std::vector<int>>()},
        {"se::RPCArguOptParam", qMetaTypeId<se::RPCArguOptParam>()},
    };
    // Guards the table itself, since the loop cannot notice a row that was dropped.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 38u);
    for (const auto& n : names) {
        SCOPED_TRACE(n.first);
        EXPECT_EQ(QMetaType::type(n.first), n.second);
    }
    // The blank before the closing bracket is not part of the name.
    EXPECT_EQ(QMetaType::type("vector<se::RPCFormulaParam>"), qMetaTypeId<std::vector<se::RPCFormulaParam>>());
    // The table holds these two names with the blank, so both spellings have to lead to one id.
    EXPECT_EQ(QMetaType::type("QVector<KQ::CFormulaParam>"), qMetaTypeId<QVector<KQ::CFormulaParam>>());
}

TEST(IcMetaTypes, ASecondRegistrationRegistersNothing)
{
    // Qt hands out ids for new types in sequence. If the call in between registered one more type,
    // the second probe would land at before + 2 or higher.
    const int before = qRegisterMetaType<ProbeA>("ProbeA");
    KQ::registerIcMetaTypes();
    const int after = qRegisterMetaType<ProbeB>("ProbeB");
    EXPECT_EQ(after, before + 1); // no type id was taken in between
}

// A queued connection copies its arguments by meta-type, and Qt drops the call at run time when a
// type is unknown.
TEST(IcMetaTypes, EverySignalAndSlotArgumentIsQueueable)
{
    // Signals 4 and 5 of the formula manager carry types the library does
    // not register (the host registers them if it queues those signals).
    const std::set<QByteArray> hostOnly = {"mwservice::COrderCommandPtr", "mwservice::CTaskDetailPtr", "void*"};
    for (const QMetaObject* mo : {&KQ::CFormulaManager::staticMetaObject, &KQ::CMergeRequestManager::staticMetaObject,
                                  &KQ::CMessageCenterManager::staticMetaObject}) {
        // Starting at methodOffset() leaves out the methods inherited from base classes.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            for (const QByteArray& type : method.parameterTypes()) {
                if (hostOnly.count(type))
                    continue;
                // The lookup uses the type's text as it stands in the method signature, so a type
                // registered only under a different spelling fails here.
                EXPECT_NE(QMetaType::type(type.constData()), QMetaType::UnknownType)
                    << mo->className() << "::" << method.methodSignature().constData() << " " << type.constData();
            }
        }
    }
}

} // namespace
