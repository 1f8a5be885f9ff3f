#pragma once

// Helpers of the record tests: filling any record type with values from
// per-kind tables of limits, comparing two records field by field (maps by
// keys and children), and encoding in each of the three forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bsondefs.h"
#include "recbase/fielddes.h"
#include "recbase/idata.h"
#include "recbase/structdes.h"

namespace rectest {

/** The ten service record type ids, ascending. */
const std::vector<int>& typeIds();

/** Values per field kind, limits included. Doubles carry two decimals at most, so scale 100 keeps them. */
const std::vector<int>& intValues();
const std::vector<long long>& int64Values();
const std::vector<double>& doubleValues();
const std::vector<std::string>& textValues();

template <class T>
T& member(mwservice::IData& r, const mwservice::FieldDes& f)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&r) + f.offset());
}

template <class T>
const T& member(const mwservice::IData& r, const mwservice::FieldDes& f)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&r) + f.offset());
}

/**
 * Sets field `position` of `r` to the table value picked by `variant`. A map
 * field gets three children (keys 3, 5 and 4294967296, each filled with
 * another variant, their own maps to `depth` - 1 levels) unless the variant
 * is a multiple of 3 or `depth` is 0, which leave it empty.
 */
void setField(mwservice::IData& r, int position, int variant, int depth = 2);
/** setField for every field. */
void fill(mwservice::IData& r, int variant, int depth = 2);

/** Every field equal: numbers and texts exactly, doubles within 4 ulps, maps by keys and children. */
::testing::AssertionResult sameFields(const mwservice::IData& a, const mwservice::IData& b);

enum class Form { Named, Index, Compact };

/** The record in one encoding; `complete`, `ref` and `scale` where the form takes them. */
bson::BSONObj encode(const mwservice::IData& r, Form form, bool complete = true, const mwservice::IData* ref = nullptr,
                     int scale = 0);

/** The record type's registered descriptor. */
const mwservice::StructDes& desOf(int typeId);

} // namespace rectest
