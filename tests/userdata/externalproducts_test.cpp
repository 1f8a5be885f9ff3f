// Investment products: ids, dates and fields, values from the engine's cache,
// product groups with their file, and the hand-over map.
#include <QSignalSpy>

#include "support/logcapture.h"
#include "tickbase/klinedata.h"
#include "userdata/productgroupfile.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using KQ::CExternalDataManager;
using KQ::CProductGroupFile;
using namespace userdatatest;

namespace {

// Builds a one-bar engine answer with only the time and close filled in, the two values these
// tests compare. It returns the base pointer so that bars and null pointers can sit in the same
// answer vector.
quoter::QuoterBasePtr bar(int64_t time, double close)
{
    boost::shared_ptr<quoter::KLineData> k(new quoter::KLineData);
    k->m_time = time;
    k->m_dClose = close;
    return k;
}

// Copies the recorded signals into a plain list, so that a single comparison checks their count,
// order and arguments together.
QList<QVariantList> toList(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QVariantList& args : spy)
        out << args;
    return out;
}

} // namespace

// Loads the settings before each test body, after the base fixture is ready. A test that calls
// releaseManagers() to imitate a restart has to call loadSettingsXml() again itself, and has to
// attach its signal spies to the new manager.
class ExternalProducts : public UserDataFixture
{
protected:
    void SetUp() override
    {
        UserDataFixture::SetUp();
        loadSettingsXml();
    }
    // One file serves groups of every kind: the kind is the first field of a line, so it plays no
    // part in the path.
    static QString groupFile() { return edFolder("86400") + "/externalProductGroupParam"; }
};

TEST_F(ExternalProducts, IdsAreCutTo32BitsAndIssuedFromTheClock)
{
    // The fraction shows that the clock is cut, not rounded: 1700000000.9 must give id 1700000000,
    // where rounding would give 1700000001.
    setNow(1700000000.9);
    // The product is added as "p_0" but looked up as "p" from here on; the suffix is not part of
    // its name.
    ASSERT_TRUE(manager()->addData("p_0", u("投中产品分析")));
    ASSERT_TRUE(manager()->addData("q_0", u("投中产品分析")));
    // Two ids in one second are consecutive.
    EXPECT_EQ(1700000000, manager()->getProductId(QString("p")));
    EXPECT_EQ(1700000001, manager()->getProductId(QString("q")));

    // 4294967297 has 1 in its low 32 bits, so 1 is expected both from the getter and in the
    // descriptor. The descriptor is read straight after the setter, with no saveSettings()
    // between, so the setter has to write it itself.
    manager()->setProductId("p", (1LL << 32) + 1);
    EXPECT_EQ(1, manager()->getProductId(QString("p")));
    EXPECT_TRUE(readFile(edFolder("0") + "/p.info").contains("\"productid\" : 1,"));
    // -1 is also the answer for an id that was never set and for an unknown product, so -2 is used
    // to prove that a negative id is really stored.
    manager()->setWexaId("p", -2);
    EXPECT_EQ(-2, manager()->getWexaId("p"));
    EXPECT_EQ(-1, manager()->getErdsId("p"));
    EXPECT_EQ(-1, manager()->getProductId(QString("nobody")));
    manager()->setValueId("nobody", 5); // nothing happens
    EXPECT_FALSE(manager()->isExist("nobody"));

    // The product map and its std::string look-up.
    CExternalDataInfo record;
    record.name = "own";
    record.productid = -1;
    record.parentname = u("投前产品分析");
    record.productid = 9;
    ASSERT_TRUE(manager()->addData("own", record, mwservice::CProductBasicInfoPtr()));
    const QMap<QString, int> products = manager()->getProductMap();
    // An id given in the record is kept (9 for "own"), while "q" still has the one issued from the
    // clock.
    EXPECT_EQ((QMap<QString, int>{{"p", 1}, {"q", 1700000001}, {"own", 9}}), products);
    EXPECT_EQ(9, manager()->getProductId(std::string("own")));
    EXPECT_EQ(-1, manager()->getProductId(std::string("nobody")));
    // The type follows the parent folder: 2 and 1 for the two analysis folders used here, 0 for an
    // unknown product.
    EXPECT_EQ(2, manager()->getProductExternalType("own"));
    EXPECT_EQ(1, manager()->getProductExternalType("p"));
    EXPECT_EQ(0, manager()->getProductExternalType("nobody"));
}

TEST_F(ExternalProducts, DatesAndFieldsAreStoredInTheDescriptor)
{
    ASSERT_TRUE(manager()->addData("p_0", u("投中产品分析")));
    // Each date gets a different value, so a setter or getter wired to the wrong field shows up
    // after the reload.
    manager()->setDealLastDate("p", 20240101);
    manager()->setPositionLastDate("p", 2);
    manager()->setAccountnLastDate("p", 3);
    manager()->setHsLastDate("p", 4);
    manager()->setNetUploadLastDate("p", 5);
    // Too large for 32 bits, so this date must stay 64 bits wide in memory and in the descriptor.
    manager()->setValueLastDate("p", 6000000000LL);
    manager()->setProductStrategy("p", u("策略"));
    manager()->setProductCode("p", "PC");
    EXPECT_EQ(20240101, manager()->getDealLastDate("p"));
    EXPECT_EQ(6000000000LL, manager()->getValueLastDate("p"));
    // A date never set and a date of an unknown product both read as 0, so callers cannot tell the
    // two apart.
    EXPECT_EQ(0, manager()->getDataLastDate("p"));
    EXPECT_EQ(0, manager()->getHsLastDate("nobody"));
    EXPECT_EQ(QString(), manager()->getProductCode("nobody"));
    EXPECT_FALSE(manager()->isLoaclProductType("p"));

    // A fresh manager reads every value back from the descriptor.
    releaseManagers();
    loadSettingsXml();
    EXPECT_EQ(20240101, manager()->getDealLastDate("p"));
    EXPECT_EQ(2, manager()->getPositionLastDate("p"));
    EXPECT_EQ(3, manager()->getAccountLastDate("p"));
    EXPECT_EQ(4, manager()->getHsLastDate("p"));
    EXPECT_EQ(5, manager()->getNetUploadLastDate("p"));
    EXPECT_EQ(6000000000LL, manager()->getValueLastDate("p"));
    EXPECT_EQ(u("策略"), manager()->getProductStrategy("p"));
    EXPECT_EQ(QString("PC"), manager()->getProductCode("p"));

    // The spy must be created after the reload, because it listens to one manager object. Of the
    // three calls below only the change from false to true may signal.
    QSignalSpy icon(manager(), &CExternalDataManager::sigDataIconChange);
    manager()->setDataRecordType("p", false); // unchanged
    manager()->setDataRecordType("p", true);
    manager()->setDataRecordType("p", true);
    EXPECT_EQ(1, icon.count());
    EXPECT_TRUE(readFile(edFolder("0") + "/p.info").contains("\"hasrecords\" : 1,"));
}

TEST_F(ExternalProducts, CachedValuesAndTheLastTimeTag)
{
    CExternalDataInfo record;
    record.name = "p";
    record.lastdate = 2000;
    ASSERT_TRUE(manager()->addData("p", record, mwservice::CProductBasicInfoPtr()));
    // The null entry among the bars must be skipped without ending the loop: the bar at 3000
    // behind it is still expected.
    engine()->setAnswer("fetchCacheDataSync",
                        std::vector<quoter::QuoterBasePtr>{bar(1000, 1.0), bar(2000, 2.0), quoter::QuoterBasePtr(),
                                                           bar(3000, 3.0)});

    // The map is filled beforehand to show merging: 1000 collides with a bar, 5000 matches none
    // and must survive both calls.
    QMap<long long, double> values{{1000, 9.0}, {5000, 5.0}};
    manager()->getTimetag2Value(values, "p", 1);
    // Mode 1 takes only bars after lastdate; a bar at lastdate is not taken.
    EXPECT_EQ((QMap<long long, double>{{1000, 9.0}, {3000, 3.0}, {5000, 5.0}}), values);
    // Mode 0 ignores lastdate and takes every bar, so 9.0 at 1000 is overwritten by 1.0 and 2000
    // now appears.
    manager()->getTimetag2Value(values, "p", 0);
    EXPECT_EQ((QMap<long long, double>{{1000, 1.0}, {2000, 2.0}, {3000, 3.0}, {5000, 5.0}}), values);
    const se::CallRecord call = engine()->lastCall("fetchCacheDataSync");
    const auto& request = call.value<se::RPCFetchCacheDataParam>(0);
    EXPECT_EQ("ED", request.m_strMarket);
    EXPECT_EQ(std::vector<std::string>{"p"}, request.m_vecCodes);
    EXPECT_EQ(631123200000LL, request.m_nStartTime);
    EXPECT_EQ(2147483632000LL, request.m_nEndTime);
    EXPECT_EQ(86400000, request.m_nPeriod);
    EXPECT_EQ(3001, request.m_nDataKind);
    EXPECT_EQ(60000, request.m_nCount);

    // Counting before and after proves that an unknown product sends no request at all, not merely
    // that it yields no values.
    const size_t fetches = engine()->callCount("fetchCacheDataSync");
    manager()->getTimetag2Value(values, "nobody", 0);
    EXPECT_EQ(fetches, engine()->callCount("fetchCacheDataSync"));

    EXPECT_EQ(3000, manager()->getLastTimetag("p"));
    EXPECT_EQ(1, engine()->lastCall("fetchCacheDataSync").value<se::RPCFetchCacheDataParam>(0).m_nCount);
    // Without data: now in whole seconds, in milliseconds.
    engine()->clearAnswers();
    // The fraction is dropped before the conversion to milliseconds; otherwise the result would
    // end in 750.
    setNow(1700000000.75);
    EXPECT_EQ(1700000000000LL, manager()->getLastTimetag("p"));
}

TEST_F(ExternalProducts, GroupFileRoundTripWithAnEmptyGroupAndALegacyLine)
{
    ASSERT_TRUE(manager()->addData("a_0", u("投中产品分析")));
    // "b" is no product here. The group keeps the name and writes it to the file, but
    // getGroupDataList() returns only the record of "a".
    QMap<QString, QList<QString>> groups{{"G1", {"a", "b"}}, {"Empty", {}}};
    QSignalSpy catalog(manager(), &CExternalDataManager::sigCatalogChange);
    manager()->addGroupProduct(1, groups);
    // Two groups in one call give one signal, which carries the folder of the member product.
    EXPECT_EQ(QList<QVariantList>({{3, "", u("投中产品分析")}}), toList(catalog));
    EXPECT_TRUE(manager()->isProductGroup(1, "Empty"));
    EXPECT_EQ(QList<CExternalDataInfo*>({manager()->getCatalog("a")}), manager()->getGroupDataList(1, "G1"));

    QDomDocument doc;
    QDomElement element = doc.createElement("externalDataCatalog");
    manager()->saveSettings(element, doc);
    // The comma after "Empty" matters: without it the line has two fields and would be read in the
    // older form, as kind 2, group "1", product "Empty".
    EXPECT_EQ(QByteArray("1,Empty,\n1,G1,a,b"), readFile(groupFile()));

    // Append an older writer's two-field line and a kind that is no number.
    writeFile(groupFile(), readFile(groupFile()) + "\nOld,x\nk,G,y\r\n");
    releaseManagers();
    loadSettingsXml();
    EXPECT_EQ((QMap<QString, QList<QString>>{{"Empty", {}}, {"G1", {"a", "b"}}}), manager()->getProductGroup(1));
    EXPECT_EQ((QMap<QString, QList<QString>>{{"Old", {"x"}}}), manager()->getProductGroup(2));
    // A kind that is no number becomes 0. Lines are split at \n alone, so the \r stays in the
    // product name.
    EXPECT_EQ((QMap<QString, QList<QString>>{{"G", {"y\r"}}}), manager()->getProductGroup(0));
}

TEST_F(ExternalProducts, GroupFileTextRules)
{
    CProductGroupFile::GroupMap groups;
    // The blank line and the lone "5" give no group, and neither stops the lines after them from
    // being read.
    CProductGroupFile::parse("1,G\n\n5\n1,G,,x,x", groups);
    // "1,G" is the older form (kind 2); an empty product is skipped, duplicates stay.
    EXPECT_EQ((CProductGroupFile::GroupMap{{2, {{"1", {"G"}}}}, {1, {{"G", {"x", "x"}}}}}), groups);
    // Writing always puts the kind first, so the older line "1,G" comes back as "2,1,G". No line
    // break follows the last line.
    EXPECT_EQ(QString("1,G,x,x\n2,1,G"), CProductGroupFile::format(groups));
    EXPECT_EQ(QString(), CProductGroupFile::format({}));
}

TEST_F(ExternalProducts, GroupsThatCannotBeWrittenAreRefused)
{
    // A comma or line break inside a name would shift fields or lines when the file is read back.
    // Refusal is per group: the bad product "y\n" costs the whole group "ok", yet "fine" is still
    // stored.
    QMap<QString, QList<QString>> groups{{"a,b", {"x"}}, {"ok", {"y\n"}}, {"fine", {"z"}}, {"cr\r", {}}};
    qvtest::LogCapture log;
    manager()->addGroupProduct(2, groups);
    EXPECT_EQ((QMap<QString, QList<QString>>{{"fine", {"z"}}}), manager()->getProductGroup(2));
    EXPECT_TRUE(log.containsPart("cannot be stored"));
}

TEST_F(ExternalProducts, GroupRemovals)
{
    ASSERT_TRUE(manager()->addData("a_0", u("投前产品分析")));
    ASSERT_TRUE(manager()->addData("b_0", u("投前产品分析")));
    ASSERT_TRUE(manager()->addData("G_0", u("投前产品分析")));
    QMap<QString, QList<QString>> groups{{"G", {"a", "b", "missing"}}, {"H", {"b"}}};
    manager()->addGroupProduct(2, groups);
    QSignalSpy catalog(manager(), &CExternalDataManager::sigCatalogChange);

    manager()->removeGroupProduct(2, "nobody");
    EXPECT_EQ(0, catalog.count());
    // "b" is in both groups, but its removal gives a single signal. Only the membership goes; the
    // product itself still exists further down.
    manager()->removeGroupProduct(2, "b");
    EXPECT_EQ(QList<QVariantList>({{3, "", u("投前产品分析")}}), toList(catalog));
    EXPECT_EQ((QList<QString>{"a", "missing"}), manager()->getProductGroup(2).value("G"));

    catalog.clear();
    manager()->clearProductGroup(1, true); // no groups of kind 1
    manager()->removeProductGroup(2, "nobody", true);
    EXPECT_EQ(0, catalog.count());

    // With true the member products are deleted too. "missing" has no product and must not stop
    // the removal, and "b" survives because it left "G" above.
    manager()->removeProductGroup(2, "G", true);
    EXPECT_FALSE(manager()->isExist("a"));
    EXPECT_FALSE(manager()->isExist("G")); // the node named like the group
    EXPECT_TRUE(manager()->isExist("b"));
    EXPECT_FALSE(manager()->isProductGroup(2, "G"));
    EXPECT_EQ(3, catalog.last().at(0).toInt());

    catalog.clear();
    // With false only the groups go: the products stay and no signal is sent.
    manager()->clearProductGroup(2, false);
    EXPECT_TRUE(manager()->isExist("b"));
    EXPECT_TRUE(manager()->getProductGroup(2).isEmpty());
    EXPECT_EQ(0, catalog.count());
}

TEST_F(ExternalProducts, HandOverMapOfGroupsAndFolders)
{
    ASSERT_TRUE(manager()->addData("a_0", u("投中产品分析")));
    // With an empty parent name the product is handed over under the default folder, the second
    // key below.
    ASSERT_TRUE(manager()->addData("s_0", ""));
    QMap<QString, QList<QString>> groups{{"G", {"a"}}};
    manager()->addGroupProduct(1, groups);
    // A group's list starts with the group's own name, a folder's list holds products only. "a"
    // therefore appears twice, once under its group and once under its folder.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"G", {"G", "a"}}, {"外部数据", {"s"}}, {"投中产品分析", {"a"}}};
    EXPECT_EQ(expected, manager()->getExternalProductsMap());
}

TEST_F(ExternalProducts, ClearCallbackAndPlainOperations)
{
    // Calling an empty std::function throws, so the manager has to check for a callback first.
    manager()->onClearDone("x", 1, 2); // nothing set: nothing happens
    std::vector<std::string> got;
    manager()->setClearCallback([&got](const std::string& name, long long a, long long b) {
        got.push_back(name + ":" + std::to_string(a) + ":" + std::to_string(b));
    });
    manager()->onClearDone("x", 1, 2);
    EXPECT_EQ(std::vector<std::string>{"x:1:2"}, got);
    // The vector starts with an entry to show that readData() reports success yet neither clears
    // it nor adds the "a" passed to writeData().
    std::vector<std::string> lines{"keep"};
    EXPECT_TRUE(manager()->writeData("x", {"a"}));
    EXPECT_TRUE(manager()->readData("x", lines));
    EXPECT_EQ(std::vector<std::string>{"keep"}, lines);
}
