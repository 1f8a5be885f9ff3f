/*
 * Gives the record tests predictable records and a way to compare them. Filling and comparing both
 * walk a record's StructDes and reach members through their byte offsets. The two recursions
 * mirror each other: fill goes through setField and fillMap back to fill for the children, and
 * sameFields goes through sameMaps back to sameFields. Values come from fixed tables indexed by
 * variant plus position, so equal arguments give equal records.
 */
#include "records_fixture.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <map>
#include <stdexcept>

#include "recbase/typemanager.h"
#include "records/clearconfig.h"
#include "records/cleardestable.h"
#include "records/clearfieldconfig.h"
#include "records/clearmoduleconfig.h"
#include "records/clearsubconfig.h"
#include "records/cleartableconfig.h"
#include "records/cleartablefield.h"

namespace rectest {

using mwservice::FieldDes;
using mwservice::IData;

const std::vector<int>& typeIds()
{
    // C++ initialises a function-local static once even when several threads arrive together,
    // which matters because the thread test calls this from four threads.
    static const std::vector<int> ids = {2601, 2602, 2603, 2604, 2605, 2606, 2607, 2608, 2609, 2610};
    return ids;
}

const std::vector<int>& intValues()
{
    // The minimum is written as -2147483647 - 1 because 2147483648 on its own does not fit an int;
    // the int64 table does the same for its minimum.
    static const std::vector<int> v = {0, -1, 2147483647, -2147483647 - 1, 12345};
    return v;
}

const std::vector<long long>& int64Values()
{
    static const std::vector<long long> v = {0,
                                             2147483647LL,
                                             2147483648LL, // first value past int32
                                             -2147483648LL,
                                             -2147483649LL,
                                             9223372036854775807LL,
                                             -9223372036854775807LL - 1,
                                             4294967296LL,
                                             -7};
    return v;
}

const std::vector<double>& doubleValues()
{
    // 1.15, -4.35, 0.29 and 0.57 have no exact binary form, and 0.29 * 100 comes out as
    // 28.999999999999996, so scaling by truncation instead of rounding would show up as 0.28.
    static const std::vector<double> v = {0.0,         1.15,         -4.35, 0.29, 0.57,
                                          21474836.46, // largest stored as int32 at scale 100
                                          21474836.47, // first stored as a scaled double
                                          -21474836.47, 1e300, -1e300, 123.5};
    return v;
}

const std::vector<std::string>& textValues()
{
    // The explicit length 3 keeps the NUL and the b in the last text; built from the bare literal
    // it would stop after the a.
    static const std::vector<std::string> v = {
        "",
        "ASCII text",
        "\xe6\x95\xb0\xe6\x8d\xae\xe6\xb8\x85\xe7\xae\x97GUID", // UTF-8 数据清算GUID
        "\xca\xfd\xbe\xdd\xc7\xe5\xcb\xe3",                      // GBK 数据清算
        std::string("a\0b", 3),
    };
    return v;
}

namespace {

// The sum wraps around the table, so a variant may exceed its size: with the five ints, variant 1
// at position 4 gives index 5 % 5 = 0.
template <class V>
const typename V::value_type& pick(const V& values, int variant, int position)
{
    return values[static_cast<size_t>(variant + position) % values.size()];
}

template <class C>
void fillMap(std::map<long long, boost::shared_ptr<C>>& m, int variant, int depth)
{
    m.clear();
    // The variant arrives with the field's position already added, so maps of one record can
    // differ: for variant 1, CClearConfig's maps at positions 8 and 9 get 9, left empty, and 10,
    // filled. The depth test ends the recursion.
    if (depth <= 0 || variant % 3 == 0)
        return;
    // One key needs more than 32 bits and would become 0 if cut to them. Modulo 7 the keys give 5,
    // 3 and 4, so the three children get different variants.
    const long long keys[] = {5, 3, 4294967296LL};
    for (long long k : keys) {
        auto child = boost::make_shared<C>();
        fill(*child, variant + static_cast<int>(k % 7), depth - 1);
        m[k] = child;
    }
}

template <class C>
::testing::AssertionResult sameMaps(const std::map<long long, boost::shared_ptr<C>>& a,
                                    const std::map<long long, boost::shared_ptr<C>>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "map sizes " << a.size() << " and " << b.size();
    // The sizes are equal here, so one end test covers both iterators, and std::map yields keys in
    // order whatever the insertion order was.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first)
            return ::testing::AssertionFailure() << "map keys " << ia->first << " and " << ib->first;
        // A null child must be null on both sides; this check is what allows ib->second to be
        // dereferenced below.
        if (!ia->second != !ib->second)
            return ::testing::AssertionFailure() << "child of key " << ia->first << " present on one side only";
        if (ia->second) {
            ::testing::AssertionResult r = sameFields(*ia->second, *ib->second);
            if (!r)
                return ::testing::AssertionFailure() << "child of key " << ia->first << ": " << r.message();
        }
    }
    return ::testing::AssertionSuccess();
}

// The five map members, told apart by their field ids.
template <class F>
auto onMap(IData& r, const FieldDes& f, F&& fn)
{
    // All five share one field type, so only the id tells which map type the cast in member must
    // name. A new map field needs a case here, or fill and sameFields throw.
    switch (f.id()) {
    case 260109: return fn(member<std::map<long long, mwservice::CClearSubConfigPtr>>(r, f));
    case 260110: return fn(member<std::map<long long, mwservice::CClearDesTablePtr>>(r, f));
    case 260216: return fn(member<std::map<long long, mwservice::CClearModuleConfigPtr>>(r, f));
    case 260312: return fn(member<std::map<long long, mwservice::CClearFieldConfigPtr>>(r, f));
    case 260506: return fn(member<std::map<long long, mwservice::CClearTableFieldPtr>>(r, f));
    }
    throw std::logic_error("unknown map field " + std::to_string(f.id()));
}

} // namespace

void setField(IData& r, int position, int variant, int depth)
{
    const FieldDes& f = r.getStructDes().fields().at(position);
    switch (f.type()) {
    case mwservice::EXT_DATA_INT32: member<int>(r, f) = pick(intValues(), variant, position); break;
    case mwservice::EXT_DATA_INT64: member<long long>(r, f) = pick(int64Values(), variant, position); break;
    case mwservice::EXT_DATA_DOUBLE: member<double>(r, f) = pick(doubleValues(), variant, position); break;
    case mwservice::EXT_DATA_STRING: member<std::string>(r, f) = pick(textValues(), variant, position); break;
    case mwservice::EXT_DATA_RECORD_MAP:
        onMap(r, f, [&](auto& m) { fillMap(m, variant + position, depth); });
        break;
    }
}

void fill(IData& r, int variant, int depth)
{
    for (int i = 0; i < r.getStructDes().fieldCount(); ++i)
        setField(r, i, variant, depth);
}

::testing::AssertionResult sameFields(const IData& a, const IData& b)
{
    // The offsets used below come from a's descriptors and are applied to b too, so differing
    // types must be turned away before a member is read.
    if (a.getStructDes().typeId() != b.getStructDes().typeId())
        return ::testing::AssertionFailure() << "types " << a.getStructDes().typeId() << " and "
                                             << b.getStructDes().typeId();
    for (const FieldDes& f : a.getStructDes().fields()) {
        ::testing::AssertionResult r = ::testing::AssertionSuccess();
        switch (f.type()) {
        case mwservice::EXT_DATA_INT32:
            if (member<int>(a, f) != member<int>(b, f))
                r = ::testing::AssertionFailure() << member<int>(a, f) << " vs " << member<int>(b, f);
            break;
        case mwservice::EXT_DATA_INT64:
            if (member<long long>(a, f) != member<long long>(b, f))
                r = ::testing::AssertionFailure() << member<long long>(a, f) << " vs " << member<long long>(b, f);
            break;
        case mwservice::EXT_DATA_DOUBLE: {
            const ::testing::internal::FloatingPoint<double> x(member<double>(a, f)), y(member<double>(b, f));
            if (!x.AlmostEquals(y))
                r = ::testing::AssertionFailure() << member<double>(a, f) << " vs " << member<double>(b, f);
            break;
        }
        case mwservice::EXT_DATA_STRING:
            if (member<std::string>(a, f) != member<std::string>(b, f))
                r = ::testing::AssertionFailure() << "\"" << member<std::string>(a, f) << "\" vs \""
                                                  << member<std::string>(b, f) << "\"";
            break;
        case mwservice::EXT_DATA_RECORD_MAP:
            // onMap takes a mutable record, hence the const_cast; the lambda only reads. The map
            // type deduced from a is then used to read b.
            r = onMap(const_cast<IData&>(a), f, [&](auto& ma) {
                using M = std::decay_t<decltype(ma)>;
                return sameMaps(ma, member<M>(b, f));
            });
            break;
        }
        if (!r)
            return ::testing::AssertionFailure() << a.getStructDes().name() << "::" << f.memberName() << ": "
                                                 << r.message();
    }
    return ::testing::AssertionSuccess();
}

bson::BSONObj encode(const IData& r, Form form, bool complete, const IData* ref, int scale)
{
    bson::BSONObjBuilder b;
    // Named takes none of the options and Index drops scale, so passing them there has no effect.
    switch (form) {
    case Form::Named: r.appendElements(b); break;
    case Form::Index: r.appendElements_v2(b, complete, ref); break;
    case Form::Compact: r.appendElements_v3(b, complete, ref, scale); break;
    }
    return b.obj();
}

const mwservice::StructDes& desOf(int typeId)
{
    const mwservice::StructDes* des = mwservice::TypeManager::instance().getStructDes(typeId);
    if (!des)
        throw std::runtime_error("type not registered: " + std::to_string(typeId));
    return *des;
}

} // namespace rectest
