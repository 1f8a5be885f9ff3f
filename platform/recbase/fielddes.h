#pragma once

#include <map>
#include <string>
#include <vector>

#include "recbase/extdatatype.h"

namespace mwservice {

class IFieldParse;

/** Key mark of a field that belongs to its record's key. */
constexpr unsigned int kKeyFieldMark = 0x2000;

/**
 * One field of a record type, as StructDes::insertField made it. Immutable
 * once made; descriptors hand out constant references only.
 *
 * The codecs use two values: memberName() (the element name in the by-name
 * encoding) and offset() (where the member lies inside the record, counted
 * from the record's IData part). The other values are kept as registered for
 * the callers that read them; the record base gives them no meaning of its
 * own.
 */
class FieldDes
{
public:
    /** Relations table type of insertField's eleventh argument. */
    typedef std::map<int, std::vector<std::vector<int>>> RelationMap;

    FieldDes(int id, EXT_DATA_TYPE type, std::vector<std::string> descriptions, char visible,
             int precision, int length, unsigned int flags, std::string typeText, unsigned int keyMark,
             const RelationMap* relations, std::string memberName, const IFieldParse* codec, int offset,
             char optional);

    /** Field id: the type id times 100 plus the member's position from 1. */
    int id() const { return m_nId; }
    EXT_DATA_TYPE type() const { return m_eType; }
    /** The registered texts (one description, UTF-8, possibly empty). */
    const std::vector<std::string>& descriptions() const { return m_vDescriptions; }
    /** The first description, or the empty text when there is none. */
    const std::string& description() const;
    char visible() const { return m_cVisible; }
    int precision() const { return m_nPrecision; }
    int length() const { return m_nLength; }
    /** Field flags as registered (0x7fe or 0x7fa for the service records). */
    unsigned int flags() const { return m_nFlags; }
    /** The member's type as text ("long long", "std::string", a map's declaration). */
    const std::string& typeText() const { return m_strTypeText; }
    /** kKeyFieldMark on key fields, 0 on all others. */
    unsigned int keyMark() const { return m_nKeyMark; }
    bool isKey() const { return (m_nKeyMark & kKeyFieldMark) != 0; }
    const RelationMap* relations() const { return m_pRelations; }
    /** The member's name, for example "m_nID"; its element name in the by-name encoding. */
    const std::string& memberName() const { return m_strMemberName; }
    /** The shared codec of the member's type; never null. */
    const IFieldParse* codec() const { return m_pCodec; }
    /** Byte position of the member inside the record, from the record's IData part. */
    int offset() const { return m_nOffset; }
    char optional() const { return m_cOptional; }

private:
    int m_nId = 0;
    EXT_DATA_TYPE m_eType = EXT_DATA_INT32;
    std::vector<std::string> m_vDescriptions;
    char m_cVisible = 0;
    int m_nPrecision = 0;
    int m_nLength = -1;
    unsigned int m_nFlags = 0;
    std::string m_strTypeText;
    unsigned int m_nKeyMark = 0;
    const RelationMap* m_pRelations = nullptr;
    std::string m_strMemberName;
    const IFieldParse* m_pCodec = nullptr;
    int m_nOffset = 0;
    char m_cOptional = 0;
};

} // namespace mwservice
