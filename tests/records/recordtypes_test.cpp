#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <iomanip>
#include <sstream>
#include <string>

#include "basekit/crc64.h"
#include "recbase/keysplitter.h"
#include "recbase/typemanager.h"
#include "records/clearconfig.h"
#include "records/cleardestable.h"
#include "records/clearfieldconfig.h"
#include "records/clearmoduleconfig.h"
#include "records/clearsubconfig.h"
#include "records/cleartableconfig.h"
#include "records/cleartablefield.h"
#include "records/feetable.h"
#include "records/fileitemmsg.h"
#include "records/productbasicinfo.h"
#include "records_fixture.h"

namespace {

using namespace mwservice;

long long crc(long long seed, const std::string& text)
{
    return static_cast<long long>(utils::crc64(static_cast<uint64_t>(seed), text.data(), text.size()));
}

std::string streamed(const IData& r)
{
    std::ostringstream s;
    r.toStream(s);
    return s.str();
}

// ---- descriptors ----

struct FieldRow
{
    int id;
    const char* member;
    int code;
    const char* description;
    unsigned int flags;
    bool key;
    const char* typeText;
};

const FieldRow kFields[] = {
    {260101, "m_nID", 3, "", 0x7fe, true, "long long"},
    {260102, "m_strGuid", 5, "数据清算GUID", 0x7fe, false, "std::string"},
    {260103, "m_strCode", 5, "", 0x7fe, false, "std::string"},
    {260104, "m_strName", 5, "创建时间", 0x7fe, false, "std::string"},
    {260105, "m_nType", 2, "", 0x7fe, false, "int"},
    {260106, "m_nIndex", 2, "", 0x7fe, false, "int"},
    {260107, "m_strDesc", 5, "创建时间", 0x7fe, false, "std::string"},
    {260108, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260109, "m_vSubConfigs", 7, "", 0x7fa, false, "std::map< long long, mwservice::CClearSubConfigPtr >"},
    {260110, "m_vDesTables", 7, "", 0x7fa, false, "std::map< long long, mwservice::CClearDesTablePtr >"},
    {260201, "m_nID", 3, "", 0x7fa, true, "long long"},
    {260202, "m_strGuid", 5, "清算规则GUID", 0x7fe, false, "std::string"},
    {260203, "m_nCfgId", 3, "", 0x7fa, false, "long long"},
    {260204, "m_strCfgGuid", 5, "数据清算GUID", 0x7fe, false, "std::string"},
    {260205, "m_strCode", 5, "清算规则编码", 0x7fe, false, "std::string"},
    {260206, "m_strName", 5, "审核人", 0x7fe, false, "std::string"},
    {260207, "m_nPreId", 3, "", 0x7fa, false, "long long"},
    {260208, "m_nSourceType", 2, "", 0x7fa, false, "int"},
    {260209, "m_strSource", 5, "", 0x7fa, false, "std::string"},
    {260210, "m_strConfig", 5, "", 0x7fa, false, "std::string"},
    {260211, "m_strFilterCond", 5, "筛选条件", 0x7fe, false, "std::string"},
    {260212, "m_strStasticField", 5, "汇总字段", 0x7fe, false, "std::string"},
    {260213, "m_strGroupField", 5, "汇总条件", 0x7fe, false, "std::string"},
    {260214, "m_strDesc", 5, "审核人", 0x7fe, false, "std::string"},
    {260215, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260216, "m_vModules", 7, "", 0x7fa, false, "std::map< long long, mwservice::CClearModuleConfigPtr >"},
    {260301, "m_nID", 3, "", 0x7fa, true, "long long"},
    {260302, "m_strGuid", 5, "清算模块GUID", 0x7fe, false, "std::string"},
    {260303, "m_nSubId", 3, "", 0x7fa, false, "long long"},
    {260304, "m_strSubGuid", 5, "清算规则GUID", 0x7fe, false, "std::string"},
    {260305, "m_strCode", 5, "", 0x7fa, false, "std::string"},
    {260306, "m_strName", 5, "审核人", 0x7fe, false, "std::string"},
    {260307, "m_strFilterCond", 5, "", 0x7fa, false, "std::string"},
    {260308, "m_strGroupField", 5, "汇总条件", 0x7fe, false, "std::string"},
    {260309, "m_strStasticField", 5, "汇总字段", 0x7fe, false, "std::string"},
    {260310, "m_strValidCond", 5, "", 0x7fa, false, "std::string"},
    {260311, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260312, "m_vFields", 7, "", 0x7fa, false, "std::map< long long, mwservice::CClearFieldConfigPtr >"},
    {260401, "m_nID", 3, "", 0x7fa, true, "long long"},
    {260402, "m_nModuleId", 3, "", 0x7fa, false, "long long"},
    {260403, "m_strModuleGuid", 5, "清算模块GUID", 0x7fe, false, "std::string"},
    {260404, "m_nIndex", 2, "", 0x7fa, false, "int"},
    {260405, "m_strDesTable", 5, "目标表", 0x7fe, false, "std::string"},
    {260406, "m_strName", 5, "字段名称", 0x7fe, false, "std::string"},
    {260407, "m_strSrcField", 5, "源字段", 0x7fe, false, "std::string"},
    {260408, "m_strDesField", 5, "目标字段", 0x7fe, false, "std::string"},
    {260409, "m_nDesFieldType", 2, "目标字段", 0x7fe, false, "int"},
    {260410, "m_strDesc", 5, "字段描述", 0x7fe, false, "std::string"},
    {260411, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260501, "m_nID", 3, "", 0x7fa, true, "long long"},
    {260502, "m_strGuid", 5, "清算表格GUID", 0x7fe, false, "std::string"},
    {260503, "m_strName", 5, "", 0x7fa, false, "std::string"},
    {260504, "m_strDesc", 5, "对象描述", 0x7fe, false, "std::string"},
    {260505, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260506, "m_vFields", 7, "", 0x7fa, false, "std::map< long long, mwservice::CClearTableFieldPtr >"},
    {260601, "m_nID", 3, "", 0x7fa, true, "long long"},
    {260602, "m_nTableId", 3, "", 0x7fa, false, "long long"},
    {260603, "m_strName", 5, "", 0x7fe, false, "std::string"},
    {260604, "m_strTableGuid", 5, "清算表格GUID", 0x7fe, false, "std::string"},
    {260605, "m_strFieldName", 5, "字段名称", 0x7fe, false, "std::string"},
    {260606, "m_nFieldType", 2, "字段类型", 0x7fe, false, "int"},
    {260607, "m_strDesc", 5, "对象描述", 0x7fe, false, "std::string"},
    {260608, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260701, "m_nID", 3, "", 0x7fa, true, "long long"},
    {260702, "m_nCfgId", 3, "", 0x7fa, false, "long long"},
    {260703, "m_strCfgGuid", 5, "", 0x7fe, false, "std::string"},
    {260704, "m_nIndex", 2, "", 0x7fa, false, "int"},
    {260705, "m_strTable", 5, "", 0x7fe, false, "std::string"},
    {260706, "m_strDelete", 5, "字段名称", 0x7fe, false, "std::string"},
    {260707, "m_strCreateTime", 5, "创建时间", 0x7fe, false, "std::string"},
    {260801, "m_nCurDate", 3, "", 0x7fe, false, "long long"},
    {260802, "m_nInterId", 3, "", 0x7fe, false, "long long"},
    {260803, "m_nInterSubId", 3, "", 0x7fe, false, "long long"},
    {260804, "m_strName", 5, "", 0x7fe, false, "std::string"},
    {260901, "m_sStockMarket", 5, "交易市场", 0x7fe, true, "std::string"},
    {260902, "m_sStockType", 5, "证券类型", 0x7fe, true, "std::string"},
    {260903, "m_sBusinessType", 5, "业务类型", 0x7fe, true, "std::string"},
    {260904, "m_sStockCode", 5, "证券编码", 0x7fe, true, "std::string"},
    {260905, "m_dSXF", 4, "手续费", 0x7fe, false, "double"},
    {260906, "m_dGHF", 4, "过户费", 0x7fe, false, "double"},
    {260907, "m_dYHS", 4, "印花税", 0x7fe, false, "double"},
    {260908, "m_dZGF", 4, "证管费", 0x7fe, false, "double"},
    {260909, "m_dJSF", 4, "经手费", 0x7fe, false, "double"},
    {260910, "m_dYJL", 4, "佣金率", 0x7fe, false, "double"},
    {261001, "m_strProductName", 5, "产品名称", 0x7fe, false, "std::string"},
    {261002, "m_nProductID", 3, "产品ID", 0x7fe, true, "long long"},
    {261003, "m_nInitDate", 3, "初始日期", 0x7fe, false, "long long"},
    {261004, "m_dInitShare", 4, "初始份额", 0x7fe, false, "double"},
    {261005, "m_dInitFund", 4, "初始资金", 0x7fe, false, "double"},
    {261006, "m_dDepositFee", 4, "存款利息", 0x7fe, false, "double"},
};

TEST(RecordDescriptors, FieldsInDeclarationOrderAsRegistered)
{
    struct TypeRow { int typeId; const char* name; int fields; };
    const TypeRow types[] = {{2601, "CClearConfig", 10},     {2602, "CClearSubConfig", 16},
                             {2603, "CClearModuleConfig", 12}, {2604, "CClearFieldConfig", 11},
                             {2605, "CClearTableConfig", 6},  {2606, "CClearTableField", 8},
                             {2607, "CClearDesTable", 7},     {2608, "CFileItemMsg", 4},
                             {2609, "CFeeTable", 10},         {2610, "CProductBasicInfo", 6}};
    size_t row = 0;
    for (const TypeRow& t : types) {
        SCOPED_TRACE(t.name);
        const StructDes& des = rectest::desOf(t.typeId);
        EXPECT_EQ(des.typeId(), t.typeId);
        EXPECT_EQ(des.name(), t.name);
        EXPECT_EQ(des.baseTypeId(), -1);
        ASSERT_EQ(des.fieldCount(), t.fields);
        for (const FieldDes& f : des.fields()) {
            ASSERT_LT(row, sizeof kFields / sizeof kFields[0]);
            const FieldRow& want = kFields[row++];
            SCOPED_TRACE(want.member);
            EXPECT_EQ(f.id(), want.id);
            EXPECT_EQ(f.memberName(), want.member);
            EXPECT_EQ(static_cast<int>(f.type()), want.code);
            ASSERT_EQ(f.descriptions().size(), 1u);
            EXPECT_EQ(f.description(), want.description);
            EXPECT_EQ(f.flags(), want.flags);
            EXPECT_EQ(f.keyMark(), want.key ? 0x2000u : 0u);
            EXPECT_EQ(f.typeText(), want.typeText);
            EXPECT_EQ(f.visible(), 1);
            EXPECT_EQ(f.precision(), 0);
            EXPECT_EQ(f.length(), -1);
            EXPECT_EQ(f.relations(), nullptr);
            EXPECT_EQ(f.optional(), 0);
            ASSERT_NE(f.codec(), nullptr);
        }
    }
    EXPECT_EQ(row, 90u);
}

// ---- the ten types alike ----

template <class R>
class RecordType : public ::testing::Test
{
};

typedef ::testing::Types<CClearConfig, CClearSubConfig, CClearModuleConfig, CClearFieldConfig, CClearTableConfig,
                         CClearTableField, CClearDesTable, CFileItemMsg, CFeeTable, CProductBasicInfo>
    RecordTypes;
TYPED_TEST_SUITE(RecordType, RecordTypes);

TYPED_TEST(RecordType, DefaultsAreTheLargestIntegersZeroDoublesAndEmptyTexts)
{
    const TypeParam r;
    EXPECT_EQ(r.typeId(), TypeParam::kTypeId);
    EXPECT_EQ(&r.getStructDes(), &TypeParam::structDes());
    for (const FieldDes& f : r.getStructDes().fields()) {
        SCOPED_TRACE(f.memberName());
        switch (f.type()) {
        case EXT_DATA_INT32: EXPECT_EQ(rectest::member<int>(r, f), 0x7fffffff); break;
        case EXT_DATA_INT64: EXPECT_EQ(rectest::member<long long>(r, f), 0x7fffffffffffffffLL); break;
        case EXT_DATA_DOUBLE: EXPECT_EQ(rectest::member<double>(r, f), 0.0); break;
        case EXT_DATA_STRING: EXPECT_TRUE(rectest::member<std::string>(r, f).empty()); break;
        case EXT_DATA_RECORD_MAP: {
            const bson::BSONObj doc = rectest::encode(r, rectest::Form::Named);
            EXPECT_TRUE(doc[f.memberName()].Array().empty());
            break;
        }
        }
    }
    const IData* def = r.getStructDes().defaultInstance();
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->isEqual(&r));
    EXPECT_EQ(&def->getStructDes(), &r.getStructDes());
}

TYPED_TEST(RecordType, CopiesAndAssignmentsAreIndependentOfTheSource)
{
    TypeParam src;
    rectest::fill(src, 1);
    src.m_strTag = "tag";
    const bson::BSONObj before = rectest::encode(src, rectest::Form::Named);

    TypeParam copied(src);
    EXPECT_TRUE(rectest::sameFields(copied, src));
    EXPECT_EQ(copied.m_strTag, "tag");
    TypeParam assigned;
    assigned = src;
    EXPECT_TRUE(rectest::sameFields(assigned, src));
    EXPECT_EQ(assigned.m_strTag, "tag");
    boost::shared_ptr<IData> dup = src.copy();
    ASSERT_TRUE(dup);
    EXPECT_EQ(&dup->getStructDes(), &TypeParam::structDes());
    EXPECT_TRUE(rectest::sameFields(*dup, src));
    EXPECT_EQ(dup->m_strTag, "tag");

    rectest::fill(copied, 2);
    rectest::fill(assigned, 3);
    rectest::fill(*dup, 4);
    EXPECT_TRUE(rectest::encode(src, rectest::Form::Named).binaryEqual(before));

    src = src;
    EXPECT_TRUE(rectest::encode(src, rectest::Form::Named).binaryEqual(before));

    const TypeParam fresh;
    EXPECT_TRUE(fresh.copy()->isEqual(&fresh)) << "copy() of a record without children is equal to it";
}

TYPED_TEST(RecordType, LogStreamStaysUntouched)
{
    TypeParam r;
    rectest::fill(r, 1);
    std::ostringstream s;
    s << "before";
    EXPECT_EQ(&r.toLogStream(s), &s);
    EXPECT_EQ(s.str(), "before");
    EXPECT_EQ(&r.toStream(s), &s);
}

TYPED_TEST(RecordType, FactoryMakesADefaultRecord)
{
    boost::shared_ptr<IData> made = TypeManager::instance().create(TypeParam::kTypeId);
    ASSERT_TRUE(made);
    EXPECT_TRUE(boost::dynamic_pointer_cast<TypeParam>(made));
    const TypeParam def;
    EXPECT_TRUE(made->isEqual(&def));
    EXPECT_TRUE(rectest::sameFields(*made, def));
    EXPECT_NE(made, TypeManager::instance().create(TypeParam::kTypeId)) << "a new record each time";
    EXPECT_EQ(TypeManager::instance().getStructDes(TypeParam::kTypeId), &TypeParam::structDes());
}

// ---- keys and key hashes ----

template <class R>
class IdKeyedType : public ::testing::Test
{
};

typedef ::testing::Types<CClearConfig, CClearSubConfig, CClearModuleConfig, CClearFieldConfig, CClearTableConfig,
                         CClearTableField, CClearDesTable>
    IdKeyedTypes;
TYPED_TEST_SUITE(IdKeyedType, IdKeyedTypes);

TYPED_TEST(IdKeyedType, KeyIsTheDecimalIdAndHashItsCrc)
{
    struct Case { long long id; const char* text; };
    const Case cases[] = {{0x7fffffffffffffffLL, "9223372036854775807"}, {-42, "-42"}, {0, "0"},
                          {-9223372036854775807LL - 1, "-9223372036854775808"}, {1000, "1000"}};
    const long long seeds[] = {0, 12345, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeParam r;
        r.m_nID = c.id;
        EXPECT_EQ(streamed(r), c.text);
        EXPECT_EQ(TypeParam::makeKey(c.id), c.text);
        for (long long seed : seeds) {
            EXPECT_EQ(r.getHashKey(seed), crc(seed, c.text));
            EXPECT_EQ(TypeParam::makeHashKey(seed, c.id), r.getHashKey(seed));
            const std::string text = c.text;
            const size_t half = text.size() / 2;
            EXPECT_EQ(crc(crc(seed, text.substr(0, half)), text.substr(half)), r.getHashKey(seed)) << "chains";
        }
    }
}

TEST(RecordKeys, StreamFormatReachesTheKeyTextButNotMakeKeyOrTheHash)
{
    CClearDesTable r;
    r.m_nID = 255;
    std::ostringstream s;
    s << std::hex << std::setw(6) << std::setfill('0');
    r.toStream(s);
    EXPECT_EQ(s.str(), "0000ff");
    EXPECT_EQ(CClearDesTable::makeKey(255), "255");
    EXPECT_EQ(r.getHashKey(7), crc(7, "255"));
}

TEST(RecordKeys, ProductKeyIsItsProductId)
{
    CProductBasicInfo p;
    EXPECT_EQ(streamed(p), "9223372036854775807");
    EXPECT_EQ(p.getHashKey(3), crc(3, "9223372036854775807"));
    p.m_nProductID = 1;
    p.m_strProductName = "产品一";
    EXPECT_EQ(streamed(p), "1");
    EXPECT_EQ(CProductBasicInfo::makeKey(1), "1");
    EXPECT_EQ(p.getHashKey(3), crc(3, "1"));
    EXPECT_EQ(CProductBasicInfo::makeHashKey(3, 1), p.getHashKey(3));
    EXPECT_EQ(p.m_nInitDate, 9223372036854775807LL);
    EXPECT_EQ(p.m_dInitShare, 0.0);
    EXPECT_EQ(p.m_dInitFund, 0.0);
    EXPECT_EQ(p.m_dDepositFee, 0.0);
}

TEST(RecordKeys, FeeKeyJoinsFourTextsAndItsHashUsesUnderscores)
{
    const std::string sep = mwservice::KEY_SPLITTER;
    CFeeTable fee;
    EXPECT_EQ(streamed(fee), sep + sep + sep);
    EXPECT_EQ(fee.getHashKey(9), crc(crc(crc(9, "____"), "____"), "____"));
    for (double rate : {fee.m_dSXF, fee.m_dGHF, fee.m_dYHS, fee.m_dZGF, fee.m_dJSF, fee.m_dYJL})
        EXPECT_EQ(rate, 0.0);

    fee.m_sStockMarket = "SH";
    fee.m_sStockType = "A";
    fee.m_sBusinessType = "买入";
    fee.m_sStockCode = "600000";
    EXPECT_EQ(streamed(fee), "SH" + sep + "A" + sep + "买入" + sep + "600000");
    EXPECT_EQ(CFeeTable::makeKey("SH", "A", "买入", "600000"), streamed(fee));
    EXPECT_EQ(fee.getHashKey(9), crc(9, "SH____A____买入____600000"));
    EXPECT_EQ(CFeeTable::makeHashKey("SH", "A", "买入", "600000", 9), fee.getHashKey(9));

    CFeeTable moved;
    moved.m_sStockMarket = "S";
    moved.m_sStockType = "HA";
    moved.m_sBusinessType = "买入";
    moved.m_sStockCode = "600000";
    EXPECT_NE(moved.getHashKey(9), fee.getHashKey(9));
}

TEST(RecordKeys, FileItemMessageHasNoKey)
{
    CFileItemMsg m;
    rectest::fill(m, 2);
    m.m_strName = "file";
    EXPECT_EQ(streamed(m), "");
    EXPECT_EQ(m.getHashKey(77), 77);
    EXPECT_EQ(m.getHashKey(-5), -5);
    EXPECT_EQ(CFileItemMsg::makeKey(), "");
    EXPECT_EQ(CFileItemMsg::makeHashKey(77), 77);
    const CFileItemMsg fresh;
    EXPECT_EQ(fresh.m_nCurDate, 0x7fffffffffffffffLL);
    EXPECT_EQ(fresh.m_nInterId, 0x7fffffffffffffffLL);
    EXPECT_EQ(fresh.m_nInterSubId, 0x7fffffffffffffffLL);
}

// ---- child sharing ----

TEST(RecordCopies, ConfigurationCopiesShareTheirRules)
{
    CClearConfig src;
    src.m_nID = 1;
    src.m_vSubConfigs[1] = boost::make_shared<CClearSubConfig>();
    src.m_vSubConfigs[2] = boost::make_shared<CClearSubConfig>();
    src.m_vDesTables[1] = boost::make_shared<CClearDesTable>();

    CClearConfig copied(src);
    CClearConfig assigned;
    assigned = src;
    boost::shared_ptr<CClearConfig> dup = boost::dynamic_pointer_cast<CClearConfig>(src.copy());
    ASSERT_TRUE(dup);
    for (const CClearConfig* c : {&copied, &assigned, dup.get()}) {
        ASSERT_EQ(c->m_vSubConfigs.size(), 2u);
        EXPECT_EQ(c->m_vSubConfigs.at(1), src.m_vSubConfigs.at(1));
        EXPECT_EQ(c->m_vSubConfigs.at(2), src.m_vSubConfigs.at(2));
        EXPECT_EQ(c->m_vDesTables.at(1), src.m_vDesTables.at(1));
    }
    copied.m_vSubConfigs[1]->m_strName = "审核人甲";
    EXPECT_EQ(src.m_vSubConfigs[1]->m_strName, "审核人甲");
    copied.m_vSubConfigs.erase(1);
    assigned.m_vSubConfigs.clear();
    EXPECT_EQ(src.m_vSubConfigs.size(), 2u);
    EXPECT_FALSE(src.isEqual(dup.get())) << "non-empty maps never compare equal";
}

} // namespace
