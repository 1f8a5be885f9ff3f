#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "common/bsondefs.h"

namespace mwservice {

class StructDes;

/**
 * Base of every self-describing record. A record type derives from IData,
 * names its descriptor in getStructDes, and gets from the base everything
 * that walks the descriptor: the three BSON encodings, decoding, field by
 * field copy and comparison.
 *
 * The three encodings, all of them one element per field:
 * - by member name (appendElements): every field under its member name;
 * - index form (appendElements_v2): every field under its position's key
 *   ("0" to "99");
 * - compact form (appendElements_v3): as the index form, with 64-bit integers
 *   narrowed to int32 where they fit and doubles optionally stored as scaled
 *   int32.
 * The index and compact forms take a "complete" flag and a reference record:
 * without the flag a field equal to the reference's (by the field codec's
 * equality) is left out. bsonValueFromObj reads any of the three forms.
 *
 * Records carry no lock: one record may be read from several threads at
 * once, but changed by one thread only, with nobody reading meanwhile.
 * Records of a type may be used once the type's registration has filled its
 * descriptor (the service records are registered when the library loads).
 */
class IData
{
public:
    IData();
    virtual ~IData();

    IData(const IData&) = delete;
    IData& operator=(const IData&) = delete;

    /** The descriptor of the record's type; the same object for every record of the type. */
    virtual const StructDes& getStructDes() const = 0;
    /** A new record of the same type made by the copy constructor. */
    virtual boost::shared_ptr<IData> copy() const = 0;
    /** Writes the record's key text into the stream (with the stream's format) and returns it. */
    virtual std::ostringstream& toStream(std::ostringstream& stream) const = 0;
    /** Writes the record's log text into the stream and returns it. */
    virtual std::ostringstream& toLogStream(std::ostringstream& stream) const = 0;
    /** Appends every field by member name (as appendElements), with no type id element. */
    virtual void appendElementsWithNoTypeIdWithBson(bson::BSONObjBuilder& builder) const;
    /**
     * The record as one document: an int32 element "_typeid" holding the type
     * id, then every field by member name. bsonValueFromObj skips "_typeid".
     */
    virtual bson::BSONObj toBsonWithBson() const;
    /** The hash of the record's key, continued from `seed`. */
    virtual long long getHashKey(long long seed) const = 0;
    /** Byte offset of the member of field id `fieldId`, or -1 when the type has no such field. */
    virtual int getOffset(int fieldId) const;
    /**
     * True when `other` is present, of the same type, and every field is
     * equal by its codec's rule. Note that a record holding a non-empty map
     * or a text over 300 bytes equals no record, itself included: that is the
     * field codecs' rule, which stored data relies on.
     */
    virtual bool isEqual(const IData* other) const;

    /** The type id of the record (set when it was constructed). */
    int typeId() const { return m_nTypeId; }

    /**
     * Copies every field of `source` into this record, field by field through
     * the codecs (maps share their child records), and the base text. Nothing
     * happens when `source` is null or this record; a source of another type
     * is refused with an error log line.
     */
    void assign(const IData* source);

    /** Appends every field under its member name. */
    void appendElements(bson::BSONObjBuilder& builder) const;

    /**
     * Appends the fields in the index form. Unless `complete` is set, a field
     * equal to `reference`'s is left out; with no reference (or one of
     * another type) every field is written.
     */
    void appendElements_v2(bson::BSONObjBuilder& builder, bool complete = true,
                           const IData* reference = nullptr) const;

    /**
     * Appends the fields in the compact form. `complete` and `reference` as
     * in appendElements_v2. A `scale` of 1 or more turns on scaling of double
     * fields: a double is stored as the int32 nearest to value x scale when
     * the scale is 10, 100, ..., 1000000 and the product fits, else as the
     * scaled double; values of magnitude 1e300 or more ("no value") stay
     * unscaled. Read such a document back with the same scale. Maps write
     * their child records unscaled.
     */
    void appendElements_v3(bson::BSONObjBuilder& builder, bool complete = true,
                           const IData* reference = nullptr, int scale = 0) const;

    /**
     * Reads the fields from a document in any of the three encodings: each
     * element is matched to a field by index key or by member name; unknown
     * names and the second and later elements of one field are ignored. A
     * field without an element keeps its value, except that when `complete`
     * is clear and `reference` is a record of this type (not this one), it
     * takes the reference's value instead, if that value is one the encodings
     * can leave out (not a text over 300 bytes, not a non-empty map, which
     * they always write). Elements of the wrong type give
     * the codec's defaults (0 for numbers, an unchanged text). `scale` must be
     * the one the document was written with (0 for the by-name and index
     * forms).
     *
     * Throws what the BSON library throws on a document it refuses to read
     * (a map array with a position of 1000000 or more); the record is then
     * partly filled.
     */
    void bsonValueFromObj(const bson::BSONObj& obj, bool complete = true, const IData* reference = nullptr,
                          int scale = 0);

    /**
     * Free text a holder may attach to a record. It is not a field: no
     * encoding writes it. Copies and assignments carry it.
     */
    std::string m_strTag;

protected:
    /** Called last by every constructor of a record type with the type id. */
    void constructor(int typeId);
    /** Called first by every destructor of a record type with the type id. */
    void destruct(int typeId);

private:
    int m_nTypeId = 0;
};

typedef boost::shared_ptr<IData> IDataPtr;

} // namespace mwservice
