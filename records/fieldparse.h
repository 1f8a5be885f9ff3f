#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/bsondefs.h"
#include "recbase/fielddes.h"
#include "recbase/idata.h"
#include "recbase/ifieldparse.h"
#include "recbase/indexkeys.h"
#include "recbase/structdes.h"

namespace mwservice {

/**
 * Value rules of the member types that records carry: how one value is read
 * from an element and written in each encoding. CFieldParse applies them to
 * the member that a field descriptor points at.
 */
namespace fieldrules {

/** A double of this magnitude or more stands for "no value" and is never scaled. */
constexpr double kInvalidDouble = 1e300;
/** Texts longer than this never compare equal (not even to themselves). */
constexpr size_t kMaxComparedText = 300;

/**
 * The BSON library's conversion to int (double truncated toward zero, int32
 * as is, int64 cut to its low 32 bits, anything else 0), with the doubles
 * that int cannot hold made defined: NaN gives 0, larger values
 * 2147483647, smaller ones -2147483648.
 */
int toInt(const bson::BSONElement& element);
/**
 * The BSON library's conversion to long long (double truncated toward zero,
 * int32 widened, int64 as is, anything else 0), with NaN giving 0 and
 * doubles beyond the range saturating at its ends.
 */
long long toLongLong(const bson::BSONElement& element);

template <class T>
struct Rules;

template <>
struct Rules<int>
{
    static void read(int& member, const bson::BSONElement& element, int scale, bool scaling);
    static void appendNamed(bson::BSONObjBuilder& builder, const char* key, const int& value);
    static void appendIndexed(bson::BSONObjBuilder& builder, const char* key, const int& value);
    static void appendCompact(bson::BSONObjBuilder& builder, const char* key, const int& value, bool narrowing,
                              int scale, bool scaling);
    static bool equal(const int& a, const int& b) { return a == b; }
    static bool toInt32(const int&, int&) { return false; }
    static void copy(int& dest, const int& source) { dest = source; }
};

template <>
struct Rules<long long>
{
    static void read(long long& member, const bson::BSONElement& element, int scale, bool scaling);
    static void appendNamed(bson::BSONObjBuilder& builder, const char* key, const long long& value);
    static void appendIndexed(bson::BSONObjBuilder& builder, const char* key, const long long& value);
    /** int32 when the value fits, else int64. */
    static void appendCompact(bson::BSONObjBuilder& builder, const char* key, const long long& value,
                              bool narrowing, int scale, bool scaling);
    static bool equal(const long long& a, const long long& b) { return a == b; }
    static bool toInt32(const long long& value, int& out);
    static void copy(long long& dest, const long long& source) { dest = source; }
};

template <>
struct Rules<double>
{
    /** Reads any number; with `scaling`, a scale of 1 or more and a valid value, divides by the scale. */
    static void read(double& member, const bson::BSONElement& element, int scale, bool scaling);
    static void appendNamed(bson::BSONObjBuilder& builder, const char* key, const double& value);
    static void appendIndexed(bson::BSONObjBuilder& builder, const char* key, const double& value);
    /**
     * Unscaled double unless `scaling` is set, the value is valid and the
     * scale is 1 or more. Scaled: the int32 nearest to value x scale when the
     * scale is a power of ten from 10 to 1000000 and the value lies below
     * 2147483647 / scale - 0.00001 in magnitude; otherwise the scaled double.
     */
    static void appendCompact(bson::BSONObjBuilder& builder, const char* key, const double& value,
                              bool narrowing, int scale, bool scaling);
    /** The difference is below 1e-8. */
    static bool equal(const double& a, const double& b);
    static bool toInt32(const double&, int&) { return false; }
    static void copy(double& dest, const double& source) { dest = source; }
};

template <>
struct Rules<std::string>
{
    /** Only a string element is taken; any other type leaves the member as it is. */
    static void read(std::string& member, const bson::BSONElement& element, int scale, bool scaling);
    static void appendNamed(bson::BSONObjBuilder& builder, const char* key, const std::string& value);
    static void appendIndexed(bson::BSONObjBuilder& builder, const char* key, const std::string& value);
    static void appendCompact(bson::BSONObjBuilder& builder, const char* key, const std::string& value,
                              bool narrowing, int scale, bool scaling);
    /** Equal lengths of at most 300 bytes and equal bytes. */
    static bool equal(const std::string& a, const std::string& b);
    static bool toInt32(const std::string&, int&) { return false; }
    static void copy(std::string& dest, const std::string& source) { dest = source; }
};

/**
 * A map of child records, keyed by a 64-bit number chosen by whoever fills
 * it. In BSON it is one array: key, child document, key, child document...
 * in ascending key order. Keys are int64 (int32 where they fit in the compact
 * form); an entry with an empty pointer is written as an empty document.
 */
template <class C>
struct Rules<std::map<long long, boost::shared_ptr<C>>>
{
    typedef boost::shared_ptr<C> ChildPtr;
    typedef std::map<long long, ChildPtr> Map;

    static void read(Map& member, const bson::BSONElement& element, int, bool) { readMap(element, member); }
    static void appendNamed(bson::BSONObjBuilder& builder, const char* key, const Map& value)
    {
        appendMapNamed(builder, key, value);
    }
    static void appendIndexed(bson::BSONObjBuilder& builder, const char* key, const Map& value)
    {
        appendMapIndexed(builder, key, value);
    }
    static void appendCompact(bson::BSONObjBuilder& builder, const char* key, const Map& value, bool, int, bool)
    {
        appendMapCompact(builder, key, value);
    }
    /** Only two empty maps are equal; non-empty maps never are, whatever they hold. */
    static bool equal(const Map& a, const Map& b) { return a.empty() && b.empty(); }
    static bool toInt32(const Map&, int&) { return false; }
    /** The destination gets the source's keys and shares its child records. */
    static void copy(Map& dest, const Map& source)
    {
        if (&dest == &source)
            return;
        dest.clear();
        dest.insert(source.begin(), source.end());
    }

    /** The array with each child by member name. */
    static void appendMapNamed(bson::BSONObjBuilder& builder, const char* key, const Map& value)
    {
        bson::BSONArrayBuilder array(builder.subarrayStart(key));
        for (const auto& entry : value) {
            array.append(entry.first);
            bson::BSONObjBuilder child(array.subobjStart());
            if (entry.second)
                entry.second->appendElements(child);
            child.done();
        }
        array.done();
    }

    /** The array with each child in the index form, complete. */
    static void appendMapIndexed(bson::BSONObjBuilder& builder, const char* key, const Map& value)
    {
        bson::BSONArrayBuilder array(builder.subarrayStart(key));
        for (const auto& entry : value) {
            array.append(entry.first);
            bson::BSONObjBuilder child(array.subobjStart());
            if (entry.second)
                entry.second->appendElements_v2(child, true, nullptr);
            child.done();
        }
        array.done();
    }

    /**
     * The array in the compact form, each child chained to the one before:
     * the first child complete, every later one against the previous entry's
     * child (complete when that entry's pointer is empty).
     */
    static void appendMapCompact(bson::BSONObjBuilder& builder, const char* key, const Map& value)
    {
        bson::BSONArrayBuilder array(builder.subarrayStart(key));
        bool first = true;
        const C* previous = nullptr;
        for (const auto& entry : value) {
            const long long k = entry.first;
            if (k >= -2147483648LL && k <= 2147483647LL)
                array.append(static_cast<int>(k));
            else
                array.append(k);
            bson::BSONObjBuilder child(array.subobjStart());
            if (entry.second) {
                if (first || !previous)
                    entry.second->appendElements_v3(child, true, nullptr);
                else
                    entry.second->appendElements_v3(child, false, previous);
            }
            child.done();
            first = false;
            previous = entry.second.get();
        }
        array.done();
    }

    /**
     * Adds the entries of an array element to `value`, which is not emptied
     * first; anything but an array changes nothing. Positions come from the
     * BSON library's array reading. Even positions are keys (a missing one
     * keeps the key before; before the first key no entry is made), odd ones
     * child documents: the first read complete, each later one against the
     * child made before it. A child that is not a document gives an entry
     * with an empty pointer; a key already in the map keeps its entry.
     * Throws what the library throws for an array it refuses to read.
     */
    static void readMap(const bson::BSONElement& element, Map& value)
    {
        if (element.type() != bson::Array)
            return;
        const std::vector<bson::BSONElement> items = element.Array();
        long long key = 0;
        bool haveKey = false;
        ChildPtr previous;
        for (size_t position = 0; position < items.size(); ++position) {
            const bson::BSONElement& item = items[position];
            if (position % 2 == 0) {
                if (!item.eoo()) {
                    key = toLongLong(item);
                    haveKey = true;
                }
                continue;
            }
            ChildPtr child;
            if (item.type() == bson::Object)
                childFromObj(item.embeddedObject(), child, position == 1, previous);
            if (haveKey)
                value.insert(std::make_pair(key, child));
            previous = child;
        }
    }

    /**
     * Makes a new child record by its own constructor into `child` and fills
     * it from `obj`: complete when `first` is set or `previous` is empty,
     * else against `previous`.
     */
    static void childFromObj(const bson::BSONObj& obj, ChildPtr& child, bool first, const ChildPtr& previous)
    {
        child = boost::make_shared<C>();
        if (first || !previous)
            child->bsonValueFromObj(obj, true, nullptr);
        else
            child->bsonValueFromObj(obj, false, previous.get());
    }
};

} // namespace fieldrules

/**
 * The field codec of one member type (both type arguments name it): int,
 * long long, double, std::string, or a map from long long to a shared
 * pointer of a child record. One instance per member type, shared by every
 * field of that type in every record type; see IFieldParse for the contract
 * and fieldrules::Rules for the element forms.
 */
template <class T, class U = T>
class CFieldParse final : public IFieldParse
{
    static_assert(std::is_same<T, U>::value, "both type arguments name the member type");
    typedef fieldrules::Rules<T> R;

public:
    /** The shared instance, created on first use (thread-safe) and never destroyed. */
    static CFieldParse* instance()
    {
        static CFieldParse* const codec = new CFieldParse;
        return codec;
    }

    void readElement(IData* record, const bson::BSONElement& element, const FieldDes& des, const int& scale,
                     const bool& scaling, const bool& /*decoding*/, const IData* /*reference*/) const override
    {
        if (!record || element.eoo())
            return;
        R::read(member(record, des), element, scale, scaling);
    }

    void appendNamed(bson::BSONObjBuilder& builder, const IData* record, const FieldDes& des) const override
    {
        if (record)
            R::appendNamed(builder, des.memberName().c_str(), member(record, des));
    }

    void appendIndexed(bson::BSONObjBuilder& builder, const IData* record, const bool& complete,
                       const IData* reference, const FieldDes& des, int index) const override
    {
        if (!record || (!complete && isFieldEqual(record, reference, des)))
            return;
        if (const char* key = indexKey(index))
            R::appendIndexed(builder, key, member(record, des));
    }

    void appendCompact(bson::BSONObjBuilder& builder, const IData* record, const bool& narrowing, const int& scale,
                       const bool& scaling, bool /*referenceFlag*/, const FieldDes& des, int index,
                       const IData* /*reference*/) const override
    {
        if (!record)
            return;
        if (const char* key = indexKey(index))
            R::appendCompact(builder, key, member(record, des), narrowing, scale, scaling);
    }

    bool isFieldEqual(const IData* a, const IData* b, const FieldDes& des) const override
    {
        if (!a || !b || a->getStructDes().typeId() != b->getStructDes().typeId())
            return false;
        return R::equal(member(a, des), member(b, des));
    }

    bool toInt32(const IData* record, int& out, const FieldDes& des) const override
    {
        return record && R::toInt32(member(record, des), out);
    }

    void copyField(IData* dest, const IData* source, const FieldDes& des) const override
    {
        if (!dest || !source || dest == source || dest->getStructDes().typeId() != source->getStructDes().typeId())
            return;
        R::copy(member(dest, des), member(source, des));
    }

private:
    CFieldParse() = default;

    static T& member(IData* record, const FieldDes& des)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(record) + des.offset());
    }
    static const T& member(const IData* record, const FieldDes& des)
    {
        return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(record) + des.offset());
    }
};

} // namespace mwservice
