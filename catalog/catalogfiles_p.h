#pragma once

// Helpers shared by the sources of the catalog (private).

#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace se {
class FormulaDispatch;
}

namespace KQ {
namespace detail {

/** Files the catalog reads whole (scripts, panels, help, imported formulas) are refused above this size. */
constexpr qint64 kMaxCatalogFileBytes = qint64(16) * 1024 * 1024;

/** The engine object of the formula request service (created on first use). */
se::FormulaDispatch* catalogEngine();

/**
 * Writes `bytes` to `path` through a temporary file, creating the folder.
 * False with an ERROR log line naming `what` and the path (never the
 * content) on any failure; the old file is then as it was.
 */
bool writeCatalogFile(const QString& path, const char* what, const QByteArray& bytes);

/**
 * The path of the first file of `folder` (name order) whose name is
 * `fileName` ignoring case; empty when there is none. The folder's listing
 * is kept and made again when the folder's modification time changes (or
 * is so recent that a change in the same tick would not show). Any thread.
 */
QString findFileIgnoringCase(const QString& folder, const QString& fileName);

/** Test API: how many times `findFileIgnoringCase` listed a folder. */
size_t folderListings();

} // namespace detail
} // namespace KQ
