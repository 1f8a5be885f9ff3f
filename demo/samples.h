#pragma once

#include <QString>
#include <QStringList>

namespace demo {

struct DemoContext;

/**
 * The folder of the demo's sample files: $QVDEMO_SAMPLES when set, else the
 * demo/data folder of the source tree the program was built from.
 */
QString sampleDir();

/** The full path of sample file `name`. */
QString samplePath(const QString& name);

/**
 * Reads sample file `name` (UTF-8) into its lines, leaving out empty lines
 * and lines starting with "#". False, with one "error:" line on the demo's
 * output, when the file is missing or unreadable.
 */
bool readSample(DemoContext& ctx, const QString& name, QStringList& lines);

/**
 * Splits a sample line at "|" and checks the field count; false, with one
 * "error:" line naming the file and line, when it has fewer than `fields`.
 */
bool sampleFields(DemoContext& ctx, const QString& name, const QString& line, int fields, QStringList& out);

/** Prints "error: <what>" and returns false, for a step's failure line. */
bool fail(DemoContext& ctx, const QString& what);

} // namespace demo
