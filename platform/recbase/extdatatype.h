#pragma once

namespace mwservice {

/**
 * Type code of a record field, as a field registration passes it to
 * StructDes::insertField. The record base stores the code with the field;
 * how a member is written is decided by the field's codec, not by the code.
 */
enum EXT_DATA_TYPE
{
    EXT_DATA_INT32 = 2,     ///< int, signed 32-bit
    EXT_DATA_INT64 = 3,     ///< long long, signed 64-bit
    EXT_DATA_DOUBLE = 4,    ///< IEEE 754 double
    EXT_DATA_STRING = 5,    ///< std::string, a byte string
    EXT_DATA_RECORD_MAP = 7 ///< std::map from long long to a shared pointer of a child record
};

} // namespace mwservice
