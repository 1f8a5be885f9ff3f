/*
 * Describes ten record types to the type system at load time. FieldKind turns a member's C++ type
 * into a type code and a type text, and addField joins these with the member's offset, parser and
 * key mark into one descriptor field. Each fill function lists the fields of one record, measured
 * on a live default instance. registerRecord then hands the filled descriptor and the type's
 * factory to TypeManager. Everything runs under one once_flag, started by a static initialiser or
 * by an earlier explicit call.
 */
#include "records/clearrecordtypes.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>
#include <string>

#include "recbase/extdatatype.h"
#include "recbase/fielddes.h"
#include "recbase/structdes.h"
#include "recbase/typemanager.h"
#include "records/clearconfig.h"
#include "records/cleardestable.h"
#include "records/clearfieldconfig.h"
#include "records/clearmoduleconfig.h"
#include "records/clearsubconfig.h"
#include "records/cleartableconfig.h"
#include "records/cleartablefield.h"
#include "records/feetable.h"
#include "records/fieldparse.h"
#include "records/fileitemmsg.h"
#include "records/productbasicinfo.h"

namespace mwservice {
namespace {

// Declared without a body on purpose of the lookup: a member whose type has no specialisation
// below stops the build instead of being registered under a wrong code.
template <class M>
struct FieldKind;

template <>
struct FieldKind<int>
{
    static constexpr EXT_DATA_TYPE code = EXT_DATA_INT32;
    static const char* text() { return "int"; }
};

// Matches long long exactly. On platforms where int64_t is long, a member declared as int64_t
// would find no specialisation, although both types are 64 bits wide.
template <>
struct FieldKind<long long>
{
    static constexpr EXT_DATA_TYPE code = EXT_DATA_INT64;
    static const char* text() { return "long long"; }
};

template <>
struct FieldKind<double>
{
    static constexpr EXT_DATA_TYPE code = EXT_DATA_DOUBLE;
    static const char* text() { return "double"; }
};

template <>
struct FieldKind<std::string>
{
    static constexpr EXT_DATA_TYPE code = EXT_DATA_STRING;
    static const char* text() { return "std::string"; }
};

// Maps name their declaration at registration.
template <class C>
struct FieldKind<std::map<long long, boost::shared_ptr<C>>>
{
    static constexpr EXT_DATA_TYPE code = EXT_DATA_RECORD_MAP;
    // With no default text here, a map member has to pass its typeText to addField; leaving it out
    // compiles, but hands insertField a null pointer.
    static const char* text() { return nullptr; }
};

// Where the member lies inside the record, counted from its IData part (the
// codecs add the offset to an IData pointer). For these single-base records
// it is what offsetof gives, without offsetof's complaint about classes that
// are not standard-layout.
template <class R, class M>
int memberOffset(const R& record, M R::*member)
{
    const char* base = reinterpret_cast<const char*>(static_cast<const IData*>(&record));
    // Both addresses come from the same live object. If its IData part starts at 0x1000 and the
    // member at 0x1028, the result is 40.
    return static_cast<int>(reinterpret_cast<const char*>(&(record.*member)) - base);
}

// M is deduced from the member pointer and selects the type code, the default type text and the
// parser together. Changing a plain member's type in its header therefore changes its registration
// too, with no edit here.
template <class R, class M>
void addField(StructDes& des, const R& record, int fieldId, const char* description, unsigned int flags, bool key,
              const char* memberName, M R::*member, const char* typeText = FieldKind<M>::text())
{
    const char* names[1] = {description};
    // A key field gets kKeyFieldMark and any other field gets 0. The parser is the shared
    // CFieldParse instance for the member's own type.
    des.insertField(fieldId, FieldKind<M>::code, 1, names, 1, 0, -1, flags, typeText, key ? kKeyFieldMark : 0u,
                    nullptr, memberName, CFieldParse<M, M>::instance(), memberOffset(record, member), 0);
}

// Expands to two arguments, the member's name as text and the pointer to it, so that the two
// cannot drift apart: FIELD(CClearConfig, m_nID) becomes "m_nID", &CClearConfig::m_nID.
#define FIELD(R, m) #m, &R::m

// A field id is the type id times 100 plus the field's position, counted from 1: 2601 * 100 + 1 =
// 260101. The same rule holds in the other fill functions, so a field inserted in the middle would
// shift the ids after it.
void fillClearConfig(StructDes& des, const CClearConfig& r)
{
    addField(des, r, 260101, "", 0x7fe, true, FIELD(CClearConfig, m_nID));
    addField(des, r, 260102, "数据清算GUID", 0x7fe, false, FIELD(CClearConfig, m_strGuid));
    addField(des, r, 260103, "", 0x7fe, false, FIELD(CClearConfig, m_strCode));
    addField(des, r, 260104, "创建时间", 0x7fe, false, FIELD(CClearConfig, m_strName));
    addField(des, r, 260105, "", 0x7fe, false, FIELD(CClearConfig, m_nType));
    addField(des, r, 260106, "", 0x7fe, false, FIELD(CClearConfig, m_nIndex));
    addField(des, r, 260107, "创建时间", 0x7fe, false, FIELD(CClearConfig, m_strDesc));
    addField(des, r, 260108, "创建时间", 0x7fe, false, FIELD(CClearConfig, m_strCreateTime));
    // The two flag values differ in one bit: 0x7fe has 0x4 set and 0x7fa does not. In this record
    // only the two maps go without it. The map's type text is written by hand and must be changed
    // together with the member's declaration.
    addField(des, r, 260109, "", 0x7fa, false, FIELD(CClearConfig, m_vSubConfigs), "std::map< long long, mwservice::CClearSubConfigPtr >");
    addField(des, r, 260110, "", 0x7fa, false, FIELD(CClearConfig, m_vDesTables), "std::map< long long, mwservice::CClearDesTablePtr >");
}

void fillClearSubConfig(StructDes& des, const CClearSubConfig& r)
{
    // Unlike the key of CClearConfig, this key is registered without bit 0x4, so the flags have to
    // be chosen field by field and do not follow from the key mark.
    addField(des, r, 260201, "", 0x7fa, true, FIELD(CClearSubConfig, m_nID));
    addField(des, r, 260202, "清算规则GUID", 0x7fe, false, FIELD(CClearSubConfig, m_strGuid));
    addField(des, r, 260203, "", 0x7fa, false, FIELD(CClearSubConfig, m_nCfgId));
    addField(des, r, 260204, "数据清算GUID", 0x7fe, false, FIELD(CClearSubConfig, m_strCfgGuid));
    addField(des, r, 260205, "清算规则编码", 0x7fe, false, FIELD(CClearSubConfig, m_strCode));
    addField(des, r, 260206, "审核人", 0x7fe, false, FIELD(CClearSubConfig, m_strName));
    addField(des, r, 260207, "", 0x7fa, false, FIELD(CClearSubConfig, m_nPreId));
    addField(des, r, 260208, "", 0x7fa, false, FIELD(CClearSubConfig, m_nSourceType));
    addField(des, r, 260209, "", 0x7fa, false, FIELD(CClearSubConfig, m_strSource));
    addField(des, r, 260210, "", 0x7fa, false, FIELD(CClearSubConfig, m_strConfig));
    addField(des, r, 260211, "筛选条件", 0x7fe, false, FIELD(CClearSubConfig, m_strFilterCond));
    // The statistic field comes before the group field here, at positions 12 and 13, following the
    // order of the members in the class.
    addField(des, r, 260212, "汇总字段", 0x7fe, false, FIELD(CClearSubConfig, m_strStasticField));
    addField(des, r, 260213, "汇总条件", 0x7fe, false, FIELD(CClearSubConfig, m_strGroupField));
    addField(des, r, 260214, "审核人", 0x7fe, false, FIELD(CClearSubConfig, m_strDesc));
    addField(des, r, 260215, "创建时间", 0x7fe, false, FIELD(CClearSubConfig, m_strCreateTime));
    addField(des, r, 260216, "", 0x7fa, false, FIELD(CClearSubConfig, m_vModules), "std::map< long long, mwservice::CClearModuleConfigPtr >");
}

void fillClearModuleConfig(StructDes& des, const CClearModuleConfig& r)
{
    addField(des, r, 260301, "", 0x7fa, true, FIELD(CClearModuleConfig, m_nID));
    addField(des, r, 260302, "清算模块GUID", 0x7fe, false, FIELD(CClearModuleConfig, m_strGuid));
    addField(des, r, 260303, "", 0x7fa, false, FIELD(CClearModuleConfig, m_nSubId));
    addField(des, r, 260304, "清算规则GUID", 0x7fe, false, FIELD(CClearModuleConfig, m_strSubGuid));
    addField(des, r, 260305, "", 0x7fa, false, FIELD(CClearModuleConfig, m_strCode));
    addField(des, r, 260306, "审核人", 0x7fe, false, FIELD(CClearModuleConfig, m_strName));
    addField(des, r, 260307, "", 0x7fa, false, FIELD(CClearModuleConfig, m_strFilterCond));
    // Group comes first in a module, at positions 8 and 9, the reverse of CClearSubConfig. Copying
    // lines between the two functions would swap the ids of these fields.
    addField(des, r, 260308, "汇总条件", 0x7fe, false, FIELD(CClearModuleConfig, m_strGroupField));
    addField(des, r, 260309, "汇总字段", 0x7fe, false, FIELD(CClearModuleConfig, m_strStasticField));
    addField(des, r, 260310, "", 0x7fa, false, FIELD(CClearModuleConfig, m_strValidCond));
    addField(des, r, 260311, "创建时间", 0x7fe, false, FIELD(CClearModuleConfig, m_strCreateTime));
    addField(des, r, 260312, "", 0x7fa, false, FIELD(CClearModuleConfig, m_vFields), "std::map< long long, mwservice::CClearFieldConfigPtr >");
}

void fillClearFieldConfig(StructDes& des, const CClearFieldConfig& r)
{
    addField(des, r, 260401, "", 0x7fa, true, FIELD(CClearFieldConfig, m_nID));
    addField(des, r, 260402, "", 0x7fa, false, FIELD(CClearFieldConfig, m_nModuleId));
    addField(des, r, 260403, "清算模块GUID", 0x7fe, false, FIELD(CClearFieldConfig, m_strModuleGuid));
    addField(des, r, 260404, "", 0x7fa, false, FIELD(CClearFieldConfig, m_nIndex));
    addField(des, r, 260405, "目标表", 0x7fe, false, FIELD(CClearFieldConfig, m_strDesTable));
    addField(des, r, 260406, "字段名称", 0x7fe, false, FIELD(CClearFieldConfig, m_strName));
    addField(des, r, 260407, "源字段", 0x7fe, false, FIELD(CClearFieldConfig, m_strSrcField));
    addField(des, r, 260408, "目标字段", 0x7fe, false, FIELD(CClearFieldConfig, m_strDesField));
    // This field shares its description with 260408, so a description does not identify a field;
    // the id and the member name do. This one is an int, the other a text.
    addField(des, r, 260409, "目标字段", 0x7fe, false, FIELD(CClearFieldConfig, m_nDesFieldType));
    addField(des, r, 260410, "字段描述", 0x7fe, false, FIELD(CClearFieldConfig, m_strDesc));
    addField(des, r, 260411, "创建时间", 0x7fe, false, FIELD(CClearFieldConfig, m_strCreateTime));
}

void fillClearTableConfig(StructDes& des, const CClearTableConfig& r)
{
    addField(des, r, 260501, "", 0x7fa, true, FIELD(CClearTableConfig, m_nID));
    addField(des, r, 260502, "清算表格GUID", 0x7fe, false, FIELD(CClearTableConfig, m_strGuid));
    addField(des, r, 260503, "", 0x7fa, false, FIELD(CClearTableConfig, m_strName));
    addField(des, r, 260504, "对象描述", 0x7fe, false, FIELD(CClearTableConfig, m_strDesc));
    addField(des, r, 260505, "创建时间", 0x7fe, false, FIELD(CClearTableConfig, m_strCreateTime));
    // The map is keyed by long long like the other child maps; FieldKind's map specialisation
    // accepts no other key type and no pointer but boost::shared_ptr.
    addField(des, r, 260506, "", 0x7fa, false, FIELD(CClearTableConfig, m_vFields), "std::map< long long, mwservice::CClearTableFieldPtr >");
}

void fillClearTableField(StructDes& des, const CClearTableField& r)
{
    addField(des, r, 260601, "", 0x7fa, true, FIELD(CClearTableField, m_nID));
    addField(des, r, 260602, "", 0x7fa, false, FIELD(CClearTableField, m_nTableId));
    // The member order puts the name before the table's GUID, so the GUID is field 4 here, while
    // the parent GUID is field 3 in CClearFieldConfig and CClearDesTable.
    addField(des, r, 260603, "", 0x7fe, false, FIELD(CClearTableField, m_strName));
    addField(des, r, 260604, "清算表格GUID", 0x7fe, false, FIELD(CClearTableField, m_strTableGuid));
    addField(des, r, 260605, "字段名称", 0x7fe, false, FIELD(CClearTableField, m_strFieldName));
    addField(des, r, 260606, "字段类型", 0x7fe, false, FIELD(CClearTableField, m_nFieldType));
    addField(des, r, 260607, "对象描述", 0x7fe, false, FIELD(CClearTableField, m_strDesc));
    addField(des, r, 260608, "创建时间", 0x7fe, false, FIELD(CClearTableField, m_strCreateTime));
}

// Both the key and the link to the parent configuration, m_nCfgId, are registered without bit 0x4,
// as in the other child records that hang from a parent by id.
void fillClearDesTable(StructDes& des, const CClearDesTable& r)
{
    addField(des, r, 260701, "", 0x7fa, true, FIELD(CClearDesTable, m_nID));
    addField(des, r, 260702, "", 0x7fa, false, FIELD(CClearDesTable, m_nCfgId));
    addField(des, r, 260703, "", 0x7fe, false, FIELD(CClearDesTable, m_strCfgGuid));
    addField(des, r, 260704, "", 0x7fa, false, FIELD(CClearDesTable, m_nIndex));
    addField(des, r, 260705, "", 0x7fe, false, FIELD(CClearDesTable, m_strTable));
    addField(des, r, 260706, "字段名称", 0x7fe, false, FIELD(CClearDesTable, m_strDelete));
    addField(des, r, 260707, "创建时间", 0x7fe, false, FIELD(CClearDesTable, m_strCreateTime));
}

// The only one of the ten records in which no field carries the key mark.
void fillFileItemMsg(StructDes& des, const CFileItemMsg& r)
{
    addField(des, r, 260801, "", 0x7fe, false, FIELD(CFileItemMsg, m_nCurDate));
    addField(des, r, 260802, "", 0x7fe, false, FIELD(CFileItemMsg, m_nInterId));
    addField(des, r, 260803, "", 0x7fe, false, FIELD(CFileItemMsg, m_nInterSubId));
    addField(des, r, 260804, "", 0x7fe, false, FIELD(CFileItemMsg, m_strName));
}

// Four fields carry the key mark here, where the other keyed records have one. They are the first
// four; the six double values after them are not part of the key.
void fillFeeTable(StructDes& des, const CFeeTable& r)
{
    addField(des, r, 260901, "交易市场", 0x7fe, true, FIELD(CFeeTable, m_sStockMarket));
    addField(des, r, 260902, "证券类型", 0x7fe, true, FIELD(CFeeTable, m_sStockType));
    addField(des, r, 260903, "业务类型", 0x7fe, true, FIELD(CFeeTable, m_sBusinessType));
    addField(des, r, 260904, "证券编码", 0x7fe, true, FIELD(CFeeTable, m_sStockCode));
    addField(des, r, 260905, "手续费", 0x7fe, false, FIELD(CFeeTable, m_dSXF));
    addField(des, r, 260906, "过户费", 0x7fe, false, FIELD(CFeeTable, m_dGHF));
    addField(des, r, 260907, "印花税", 0x7fe, false, FIELD(CFeeTable, m_dYHS));
    addField(des, r, 260908, "证管费", 0x7fe, false, FIELD(CFeeTable, m_dZGF));
    addField(des, r, 260909, "经手费", 0x7fe, false, FIELD(CFeeTable, m_dJSF));
    addField(des, r, 260910, "佣金率", 0x7fe, false, FIELD(CFeeTable, m_dYJL));
}

void fillProductBasicInfo(StructDes& des, const CProductBasicInfo& r)
{
    addField(des, r, 261001, "产品名称", 0x7fe, false, FIELD(CProductBasicInfo, m_strProductName));
    // The key is the second field of this record, so code that looks for the key has to test the
    // mark and not assume the first position.
    addField(des, r, 261002, "产品ID", 0x7fe, true, FIELD(CProductBasicInfo, m_nProductID));
    addField(des, r, 261003, "初始日期", 0x7fe, false, FIELD(CProductBasicInfo, m_nInitDate));
    addField(des, r, 261004, "初始份额", 0x7fe, false, FIELD(CProductBasicInfo, m_dInitShare));
    addField(des, r, 261005, "初始资金", 0x7fe, false, FIELD(CProductBasicInfo, m_dInitFund));
    addField(des, r, 261006, "存款利息", 0x7fe, false, FIELD(CProductBasicInfo, m_dDepositFee));
}
#undef FIELD

// The order matters: the instance must exist before fill runs, because memberOffset measures on
// it, and the fields go in before registerType, so that TypeManager receives a descriptor that is
// already complete.
template <class R>
void registerRecord(void (*fill)(StructDes&, const R&))
{
    // Filled in place through the reference, since the address of this same object goes to
    // TypeManager; a local copy would leave it with a dangling pointer.
    StructDes& des = R::structDes();
    const R* instance = new R; // the descriptor's default instance, kept until the process ends
    des.setDefaultInstance(instance);
    fill(des, *instance);
    // Naming the Factory type here makes the compiler reject a record whose create does not
    // convert to the signature TypeManager expects.
    const TypeManager::Factory factory = &R::create;
    TypeManager::instance().registerType(&des, factory);
}

// Parents go before the children in their maps: CClearConfig (2601) is registered ahead of
// CClearSubConfig (2602) and CClearDesTable (2607). That works here because a map field names its
// child type only as text. A new record type needs its own line in this list.
void registerAll()
{
    registerRecord<CClearConfig>(fillClearConfig);
    registerRecord<CClearSubConfig>(fillClearSubConfig);
    registerRecord<CClearModuleConfig>(fillClearModuleConfig);
    registerRecord<CClearFieldConfig>(fillClearFieldConfig);
    registerRecord<CClearTableConfig>(fillClearTableConfig);
    registerRecord<CClearTableField>(fillClearTableField);
    registerRecord<CClearDesTable>(fillClearDesTable);
    registerRecord<CFileItemMsg>(fillFileItemMsg);
    registerRecord<CFeeTable>(fillFeeTable);
    registerRecord<CProductBasicInfo>(fillProductBasicInfo);
}

} // namespace

int registerClearRecordTypes()
{
    // std::once_flag has a constexpr constructor, so the flag is ready even when a static
    // initialiser of another source file calls in before this file's own initialiser has run.
    static std::once_flag once;
    // If registerAll throws, the exception reaches the caller and the flag stays unset, so the
    // next call starts again from the first type.
    std::call_once(once, registerAll);
    return 0;
}

namespace {
// The record types are usable as soon as the library is loaded.
const int s_registration = registerClearRecordTypes();
} // namespace

} // namespace mwservice
