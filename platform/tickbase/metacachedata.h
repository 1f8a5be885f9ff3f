#pragma once

#include "tickbase/quoterbase.h"
#include "tickbase/tsmetainfo.h"

#include <vector>

namespace quoter {

/** A series as a cache holds it: what it is and its records, oldest first. */
struct MetaCacheData
{
    TSMetaInfo m_meta;
    std::vector<QuoterBasePtr> m_vecData;
};

} // namespace quoter
