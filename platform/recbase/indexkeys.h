#pragma once

#include <cstddef>

namespace mwservice {

/** Number of field positions that the index and compact encodings can key. */
constexpr int kMaxIndexedFields = 100;

/**
 * The element name of field position `index` in the index and compact
 * encodings: its decimal text, "0" to "99". Returns nullptr for any other
 * position. The texts live in a table built once on first use (thread-safe)
 * and never freed, so the pointer stays valid for the whole process.
 */
const char* indexKey(int index);

/**
 * The field position that an element name stands for in the index and
 * compact encodings, or -1 when the name is not one of the exact texts that
 * indexKey gives ("7" is 7; "07", "+7", "100" and "m_nID" are -1).
 * `length` is the name's length without its terminating zero.
 */
int indexFromKey(const char* name, size_t length);

} // namespace mwservice
