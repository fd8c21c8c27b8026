#pragma once

#include <QLoggingCategory>

// The module's diagnostics, one category per room that makes decisions a
// user may want to see: the engine (the plan of a picture, its scale
// factors and pieces, the Tesseract runs and why one failed), the pipeline
// (requests queued, replaced, ended) and the text layer (what attach
// decided). All are off unless switched on, for instance with
//   QT_LOGGING_RULES="lumaread.*=true"
// They give sizes, counts, times and reasons, never the text read nor the
// picture's path: neither may outlive its use in a log.
namespace lumaread {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcPipeline)
Q_DECLARE_LOGGING_CATEGORY(lcPlugin)
} // namespace lumaread
