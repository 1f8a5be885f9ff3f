/*
 * Stores a field's registered values as given and supplies its first description. The relations
 * table and codec are kept as plain pointers and never freed here, so both must outlive the
 * descriptor.
 */
#include "recbase/fielddes.h"

#include <utility>

namespace mwservice {

FieldDes::FieldDes(int id, EXT_DATA_TYPE type, std::vector<std::string> descriptions, char visible,
                   int precision, int length, unsigned int flags, std::string typeText, unsigned int keyMark,
                   const RelationMap* relations, std::string memberName, const IFieldParse* codec, int offset,
                   char optional)
    : m_nId(id)
    , m_eType(type)
    , m_vDescriptions(std::move(descriptions))
    , m_cVisible(visible)
    , m_nPrecision(precision)
    , m_nLength(length)
    , m_nFlags(flags)
    , m_strTypeText(std::move(typeText))
    , m_nKeyMark(keyMark)
    , m_pRelations(relations)
    , m_strMemberName(std::move(memberName))
    , m_pCodec(codec)
    , m_nOffset(offset)
    , m_cOptional(optional)
{
}

const std::string& FieldDes::description() const
{
    // Static because the method returns a reference, which must stay valid after the call when
    // there is no description.
    static const std::string empty;
    return m_vDescriptions.empty() ? empty : m_vDescriptions.front();
}

} // namespace mwservice
