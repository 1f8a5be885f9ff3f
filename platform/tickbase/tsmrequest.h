#pragma once

#include "tickbase/quoterfield.h"
#include "tickbase/tsmetainfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quoter {

/**
 * A field-table request: the series, the fields wanted (each named by its
 * one-character field code text), the time window (epoch ms, both ends
 * inclusive) and the most rows wanted (negative: no limit). Fields in
 * declaration order: `m_meta`, `m_vecFields`, `m_nStartTime`, `m_nEndTime`,
 * `m_nCount`.
 */
struct TSMRequest
{
    struct Field
    {
        std::string m_strCode; // field code text, e.g. "0" .. "3" the prices, "5" the volume
    };

    TSMetaInfo m_meta;
    std::vector<Field> m_vecFields;
    int64_t m_nStartTime = 0;
    int64_t m_nEndTime = 0;
    int32_t m_nCount = -1;
};

/** A field table: the row times and one column of cells per requested field. */
typedef std::pair<std::vector<int64_t>, std::vector<std::vector<QuoterField>>> FieldTable;

} // namespace quoter
