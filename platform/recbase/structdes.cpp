/*
 * Holds the ordered field list of a record type and resolves ids, member names and element names
 * against it. Registration fills the list through insertField, and the place a field gets there
 * becomes its key in the index and compact encodings. Lookups scan the list from the front.
 */
#include "recbase/structdes.h"

#include <cstring>

#include "common/log.h"
#include "recbase/indexkeys.h"

namespace mwservice {

StructDes::StructDes(int typeId, int baseTypeId, const std::string& name, const IData* defaultInstance)
    : m_nTypeId(typeId)
    , m_nBaseTypeId(baseTypeId)
    , m_strName(name)
    , m_pDefault(defaultInstance)
{
}

StructDes::~StructDes() = default;

bool StructDes::insertField(int fieldId, EXT_DATA_TYPE type, int nameCount, const char* const* names,
                            char visible, int precision, int length, unsigned int flags, const char* typeText,
                            unsigned int keyMark, const FieldDes::RelationMap* relations,
                            const char* memberName, IFieldParse* codec, int offset, char optional)
{
    const std::string member = memberName ? memberName : "";
    const char* refusal = nullptr;
    // The current size is the new field's position: with 99 fields held it gets position 99, the
    // last one with a key.
    if (m_vFields.size() >= static_cast<size_t>(kMaxIndexedFields))
        refusal = "the type already has the 100 fields that the encodings can key";
    else if (!codec)
        refusal = "no codec";
    else if (member.empty())
        refusal = "no member name";
    else if (positionOfMember(member.data(), member.size()) >= 0)
        refusal = "member name already registered";
    if (refusal) {
        // Nothing clears this mark, so later successful inserts do not make the type registrable.
        m_bRefused = true;
        QV_ERROR(g_MWStdLogger, utils::bfmt("[StructDes::insertField] %1%: field %2% (%3%) refused: %4%",
                                            m_strName, fieldId, member, refusal));
        return false;
    }

    std::vector<std::string> descriptions;
    for (int i = 0; names && i < nameCount; ++i)
        descriptions.emplace_back(names[i] ? names[i] : "");
    // Growing the vector can move the fields, so a pointer from fieldById holds only until the
    // next insert.
    m_vFields.emplace_back(fieldId, type, std::move(descriptions), visible, precision, length, flags,
                           typeText ? typeText : "", keyMark, relations, member, codec, offset, optional);
    return true;
}

const FieldDes* StructDes::fieldById(int fieldId) const
{
    for (const FieldDes& f : m_vFields) {
        if (f.id() == fieldId)
            return &f;
    }
    return nullptr;
}

int StructDes::positionOfMember(const char* name, size_t length) const
{
    for (size_t i = 0; i < m_vFields.size(); ++i) {
        const std::string& m = m_vFields[i].memberName();
        if (m.size() == length && std::memcmp(m.data(), name, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int StructDes::positionOfElement(const char* name, size_t length) const
{
    const int index = indexFromKey(name, length);
    // A name in index-key form never falls through to the member names: with 5 fields, "3" gives 3
    // and "7" gives -1, while "07" is looked up as a member.
    if (index >= 0)
        return index < fieldCount() ? index : -1;
    return positionOfMember(name, length);
}

} // namespace mwservice
