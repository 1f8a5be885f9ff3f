#pragma once

#include "basekit/acautomata.h"

namespace acdetail {

/**
 * Test API: the two forms of the search structure that ordinary keyword
 * sets never reach, so that tests and fuzz targets can walk them on small
 * sets. Either form finds exactly what the default one finds.
 */
struct LayoutOptions
{
    /** 64-bit transition cells, as for a structure too large for 32-bit ones. */
    bool wideCells = false;
    /**
     * Every report's keyword list gathered along the suffix chain at each
     * report, as for keyword sets whose lists would not fit their budget
     * as ready-made runs.
     */
    bool gatheredReports = false;
};

/** `ac_automata_finalize` with the options given. */
void finalizeWithOptions(AcAutomata* automata, const LayoutOptions& options);

/** Whether the automaton (finalised) walks 64-bit cells. */
bool usesWideCells(const AcAutomata* automata);

} // namespace acdetail
