#include "platform/logging.h"

namespace lumaread {
// Quiet by default, warnings included: a host's standard error stays as it
// was unless the user asks.
Q_LOGGING_CATEGORY(lcEngine, "lumaread.engine", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPipeline, "lumaread.pipeline", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlugin, "lumaread.plugin", QtCriticalMsg)
} // namespace lumaread
