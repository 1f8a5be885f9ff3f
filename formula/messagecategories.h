#pragma once

#include <string>

namespace KQ {

/**
 * Names of the sixteen message categories, by `eMessageType`: system,
 * trading, quotes, risk control, alarm, fills, transfers, models, trading
 * suspension and resumption, automatic dispatch, algorithm price trigger,
 * algorithm validity time, order amendment, net-value anomaly, algorithms,
 * instructions. A header constant: each source file that includes it has
 * its own copy.
 */
static const std::string MESSAGE_CATEGORY_NAMES[16] = {
    "系统消息", "交易消息", "行情消息", "风控消息", "报警信息", "成交消息", "转账消息", "模型消息",
    "停复牌消息", "自动分派消息", "算法触价消息", "算法有效时间消息", "改单消息", "净值异常", "算法消息", "指令信息",
};

} // namespace KQ
