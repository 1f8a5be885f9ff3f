#pragma once

#include <QString>

#include "common/bsondefs.h"

namespace KQ {

/**
 * One chart drawing: the instrument and period it belongs to, the host's
 * operation kind and the drawing itself as a BSON object (empty in a new
 * record). Copies share the BSON buffer (the library counts references).
 */
struct DrawGraphData
{
    QString stock;
    int period = 0;
    int optType = 0;
    bson::BSONObj content;
};

} // namespace KQ
