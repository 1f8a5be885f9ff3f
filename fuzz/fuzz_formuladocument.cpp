// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// JSON text through the depth-checked reader into the formula catalog's
// document readers: `fromBson` into a formula record and `fromGroupBson`
// into a basket. They may throw the BSON library's exception (a missing or
// mistyped key), nothing else, and never crash or hit undefined behaviour
// (numbers out of range for int or float included).
//
// Seeds in corpus/formuladocument/, hand-written: a complete formula
// document with back-test keys, a basket document, and documents with
// NaN, Infinity, 1e300 and int64 values in numeric keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/formulaoperatemanager.h"
#include "common/jsonread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static KQ::CFormulaOperateManager* manager = new KQ::CFormulaOperateManager;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const bson::BSONObj doc = KQ::parseJsonText(text);
        KQ::CFormulaDetail record;
        manager->fromBson("F", doc, record);
    } catch (const bson::DBException&) {
    }
    try {
        KQ::StockWeightDetail basket;
        manager->fromGroupBson("G", QString::fromUtf8(text.data(), static_cast<int>(text.size())), basket);
    } catch (const bson::DBException&) {
    }
    return 0;
}
