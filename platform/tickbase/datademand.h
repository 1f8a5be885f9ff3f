#pragma once

namespace quoter {

/**
 * What a quote subscription asks for. 1: the data once (a fetch that the
 * subscriber ends after the first answer); 2: the data and then every update
 * (a live subscription). Other values pass through to the engine unchanged.
 */
enum DataDemand
{
    DataDemand_None = 0,
    DataDemand_Once = 1,
    DataDemand_Subscribe = 2,
};

} // namespace quoter
