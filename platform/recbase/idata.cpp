#include "recbase/idata.h"

#include <bitset>

#include "common/log.h"
#include "recbase/fielddes.h"
#include "recbase/ifieldparse.h"
#include "recbase/indexkeys.h"
#include "recbase/structdes.h"

namespace mwservice {

IData::IData() = default;

IData::~IData() = default;

void IData::constructor(int typeId)
{
    m_nTypeId = typeId;
}

void IData::destruct(int typeId)
{
    // The base registers nothing per record, so there is nothing to undo; the
    // type id stays readable while the members are destroyed.
    (void)typeId;
}

void IData::appendElementsWithNoTypeIdWithBson(bson::BSONObjBuilder& builder) const
{
    appendElements(builder);
}

bson::BSONObj IData::toBsonWithBson() const
{
    bson::BSONObjBuilder builder;
    builder.append("_typeid", getStructDes().typeId());
    appendElementsWithNoTypeIdWithBson(builder);
    return builder.obj();
}

int IData::getOffset(int fieldId) const
{
    const FieldDes* field = getStructDes().fieldById(fieldId);
    return field ? field->offset() : -1;
}

bool IData::isEqual(const IData* other) const
{
    const StructDes& des = getStructDes();
    if (!other || other->getStructDes().typeId() != des.typeId())
        return false;
    for (const FieldDes& field : des.fields()) {
        if (!field.codec()->isFieldEqual(this, other, field))
            return false;
    }
    return true;
}

void IData::assign(const IData* source)
{
    if (!source || source == this)
        return;
    const StructDes& des = getStructDes();
    if (source->getStructDes().typeId() != des.typeId()) {
        QV_ERROR(g_MWStdLogger, utils::bfmt("[IData::assign] a record of type %1% cannot take a record of type %2%",
                                            des.typeId(), source->getStructDes().typeId()));
        return;
    }
    for (const FieldDes& field : des.fields())
        field.codec()->copyField(this, source, field);
    m_strTag = source->m_strTag;
}

void IData::appendElements(bson::BSONObjBuilder& builder) const
{
    for (const FieldDes& field : getStructDes().fields())
        field.codec()->appendNamed(builder, this, field);
}

void IData::appendElements_v2(bson::BSONObjBuilder& builder, bool complete, const IData* reference) const
{
    const std::vector<FieldDes>& fields = getStructDes().fields();
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i].codec()->appendIndexed(builder, this, complete, reference, fields[i], static_cast<int>(i));
}

void IData::appendElements_v3(bson::BSONObjBuilder& builder, bool complete, const IData* reference,
                              int scale) const
{
    const std::vector<FieldDes>& fields = getStructDes().fields();
    const bool narrowing = true;
    const bool scaling = scale >= 1;
    const bool referenceFlag = !complete && reference;
    for (size_t i = 0; i < fields.size(); ++i) {
        const IFieldParse* codec = fields[i].codec();
        if (!complete && codec->isFieldEqual(this, reference, fields[i]))
            continue;
        codec->appendCompact(builder, this, narrowing, scale, scaling, referenceFlag, fields[i],
                             static_cast<int>(i), reference);
    }
}

void IData::bsonValueFromObj(const bson::BSONObj& obj, bool complete, const IData* reference, int scale)
{
    const StructDes& des = getStructDes();
    const std::vector<FieldDes>& fields = des.fields();
    const IData* base = nullptr;
    if (!complete && reference && reference != this && reference->getStructDes().typeId() == des.typeId())
        base = reference;
    const bool scaling = scale >= 1;
    const bool decoding = true;

    std::bitset<kMaxIndexedFields> seen;
    bson::BSONObjIterator it(obj);
    while (it.more()) {
        const bson::BSONElement element = it.next();
        const int position = des.positionOfElement(element.fieldName(), element.fieldNameSize() - 1);
        if (position < 0 || seen.test(position))
            continue;
        seen.set(position);
        fields[position].codec()->readElement(this, element, fields[position], scale, scaling, decoding, base);
    }
    if (!base)
        return;
    // Only a value an encoder can leave out is taken from the reference: one
    // that equals itself. A text over 300 bytes or a non-empty map is always
    // written, so a document without it was not made against this reference;
    // taking it anyway would let a small document of chained map children
    // (each read against the one before) copy one long text into every child.
    for (size_t i = 0; i < fields.size(); ++i) {
        const IFieldParse* codec = fields[i].codec();
        if (!seen.test(i) && codec->isFieldEqual(base, base, fields[i]))
            codec->copyField(this, base, fields[i]);
    }
}

} // namespace mwservice
