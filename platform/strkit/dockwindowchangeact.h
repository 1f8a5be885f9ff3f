#pragma once

namespace ZB {

/** What happened to a docked window of the host: the host's windows pass it on queued signals. */
enum EDockWindowChangeAct
{
    EDockWindowChangeAct_Show = 0,
    EDockWindowChangeAct_Hide = 1,
    EDockWindowChangeAct_Close = 2,
};

} // namespace ZB
