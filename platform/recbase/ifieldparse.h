#pragma once

#include "common/bsondefs.h"

namespace mwservice {

class FieldDes;
class IData;

/**
 * Field codec: converts one member of one record to and from one BSON
 * element. One codec instance serves every field of its member type in every
 * record type; the record base calls it with the field's descriptor, from
 * which the codec takes the member name and the member's offset.
 *
 * Codecs hold no state, so one instance may be used from any number of
 * threads at once. They report nothing and throw nothing of their own; the
 * BSON library's exceptions (a document past its size limit, an array it
 * refuses to read) pass through to the caller.
 *
 * The record base passes records of the descriptor's own type only. A codec
 * may rely on that for `record` and `dest`; other records it receives (a
 * reference record, the second record of isFieldEqual, the source of
 * copyField) it checks for presence and type before touching their members.
 */
class IFieldParse
{
public:
    /**
     * Stores the value of `element` into the record's member. A missing
     * element (EOO) leaves the member unchanged. `scale` and `scaling` are
     * read by the double codec only; `decoding` and `reference` tell the codec
     * where the call comes from and change no result.
     */
    virtual void readElement(IData* record, const bson::BSONElement& element, const FieldDes& des,
                             const int& scale, const bool& scaling, const bool& decoding,
                             const IData* reference) const = 0;

    /** Appends the member under its member name. */
    virtual void appendNamed(bson::BSONObjBuilder& builder, const IData* record, const FieldDes& des) const = 0;

    /**
     * Appends the member under the key of position `index` (see indexKey).
     * Unless `complete` is set, nothing is written when isFieldEqual holds for
     * the record and `reference`. An index without a key writes nothing.
     */
    virtual void appendIndexed(bson::BSONObjBuilder& builder, const IData* record, const bool& complete,
                               const IData* reference, const FieldDes& des, int index) const = 0;

    /**
     * Appends the member under the key of position `index` in the compact
     * form: integers narrowed where they fit, doubles scaled by `scale` when
     * `scaling` is set. `referenceFlag` and `reference` do not change what is
     * written. An index without a key writes nothing.
     */
    virtual void appendCompact(bson::BSONObjBuilder& builder, const IData* record, const bool& narrowing,
                               const int& scale, const bool& scaling, bool referenceFlag, const FieldDes& des,
                               int index, const IData* reference) const = 0;

    /**
     * True when both records are present, of the same type id, and their
     * members are equal by the rule of the member type; false otherwise.
     */
    virtual bool isFieldEqual(const IData* a, const IData* b, const FieldDes& des) const = 0;

    /**
     * True, with the value in `out`, when the member is a long long from
     * -2147483648 to 2147483647; false (and `out` untouched) otherwise and for
     * every other member type.
     */
    virtual bool toInt32(const IData* record, int& out, const FieldDes& des) const = 0;

    /**
     * Sets the destination's member to the source's. Nothing happens when the
     * two are one record, or when the source is absent or of another type.
     */
    virtual void copyField(IData* dest, const IData* source, const FieldDes& des) const = 0;

protected:
    IFieldParse() = default;
    // Codec instances live until the process ends and are never deleted
    // through this interface.
    virtual ~IFieldParse() = default;
};

} // namespace mwservice
