#pragma once

#include <string>
#include <vector>

#include "recbase/extdatatype.h"
#include "recbase/fielddes.h"

namespace mwservice {

class IData;
class IFieldParse;

/**
 * Descriptor of one record type: its type id, its name, a default instance
 * and the list of its fields in the order they were inserted. Every record of
 * the type returns the same descriptor from IData::getStructDes.
 *
 * A descriptor is filled once, by the type's registration, before any record
 * base operation walks it; afterwards it is only read and may be read from
 * any thread. Filling it is not synchronised: do it on one thread, before
 * other threads use the type.
 */
class StructDes
{
public:
    /**
     * `baseTypeId` is kept as given (the service records pass -1).
     * `defaultInstance` may be null; registration sets it later.
     */
    StructDes(int typeId, int baseTypeId, const std::string& name, const IData* defaultInstance);
    ~StructDes();

    StructDes(const StructDes&) = delete;
    StructDes& operator=(const StructDes&) = delete;

    int typeId() const { return m_nTypeId; }
    int baseTypeId() const { return m_nBaseTypeId; }
    /** The descriptor name, the class name without its namespace ("CClearConfig"). */
    const std::string& name() const { return m_strName; }

    /**
     * A record made by the type's default constructor, or null before
     * registration. The descriptor does not own it (it lives until the
     * process ends).
     */
    const IData* defaultInstance() const { return m_pDefault; }
    void setDefaultInstance(const IData* instance) { m_pDefault = instance; }

    /**
     * Adds one field at the end of the list. `names` holds `nameCount` texts
     * (the description). Returns false, logs an error and adds nothing when
     * the list already holds kMaxIndexedFields (100) fields (the index and
     * compact encodings key no further position), when `codec` is null, or
     * when `memberName` is empty or already taken. A refused field marks the
     * descriptor as refused: TypeManager::registerType will not register it.
     */
    bool insertField(int fieldId, EXT_DATA_TYPE type, int nameCount, const char* const* names, char visible,
                     int precision, int length, unsigned int flags, const char* typeText, unsigned int keyMark,
                     const FieldDes::RelationMap* relations, const char* memberName, IFieldParse* codec,
                     int offset, char optional);

    /** The fields in insertion order; a field's position is its index key. */
    const std::vector<FieldDes>& fields() const { return m_vFields; }
    int fieldCount() const { return static_cast<int>(m_vFields.size()); }
    /** The field with that id, or null. */
    const FieldDes* fieldById(int fieldId) const;
    /** Position of the field with that member name (`length` bytes), or -1. */
    int positionOfMember(const char* name, size_t length) const;
    /**
     * Position that an element name stands for in any encoding: an index key
     * ("0" to "99") of an existing position, or a member name; -1 otherwise.
     */
    int positionOfElement(const char* name, size_t length) const;
    /** Whether insertField refused a field of this descriptor. */
    bool hasRefusedField() const { return m_bRefused; }

private:
    int m_nTypeId = 0;
    int m_nBaseTypeId = -1;
    std::string m_strName;
    const IData* m_pDefault = nullptr;
    std::vector<FieldDes> m_vFields;
    bool m_bRefused = false;
};

} // namespace mwservice
