#pragma once

namespace KQ {

/** Where an index (indicator) view is drawn; the host's chart windows pass it on queued signals. */
enum EIndexViewType
{
    EIndexViewType_Main = 0, // on the main chart
    EIndexViewType_Sub = 1,  // in a chart of its own below the main chart
};

} // namespace KQ
