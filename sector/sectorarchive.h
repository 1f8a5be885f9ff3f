#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "common/qvexport.h"

namespace KQ {

/**
 * The downloaded sector archive ("Sector.zip"): its entries are paths
 * relative to a base folder (the external-data folder), normally below
 * "Sector".
 *
 * Unpacking is all or nothing, in two steps:
 * - `stage` opens the archive, lists and checks every entry before anything
 *   is written, then unpacks every entry into a private folder below the
 *   base folder. Any failure (no zip, a truncated or corrupt archive, an
 *   entry the zip kit's path rule `IsSafeZipPath` refuses, a link or other
 *   special entry, an encrypted entry, more entries or more unpacked bytes
 *   than the limits allow) refuses the whole archive with a log line, and
 *   nothing outside the private folder has been touched. `archiveAtFault`
 *   then tells a fault of the archive itself (it cannot be read, an entry
 *   is refused, it holds no file or is too large) from a failure to write
 *   (a full or read-only disk), after which the archive may be tried again.
 *   The staged files are flushed to disk once, together, before `stage`
 *   returns true.
 * - `install` moves the staged files from the private folder into the base
 *   folder at their paths (a folder the base does not have yet moves in
 *   whole). An existing file is never overwritten: that entry stays
 *   unmoved (the base's file wins). Nothing is written through a link: a
 *   link standing where a folder of the archive goes keeps that folder
 *   out (logged).
 * The private folder goes with the object; one an interrupted run left
 * behind goes at the next `stage` that gets as far as unpacking.
 *
 * A file directly in a type folder ("Sector" / a sector type name, see
 * `getSectorTypeName`) other than "sectorConfig.xml" is a member file: it
 * lands under its upper-cased name, the file name the member cache reads.
 * Entry names decode as the zip kit decodes them (UTF-8 when flagged, else
 * GBK). When two entries land on the same path, the first one is kept.
 *
 * One object is used by one thread; objects on different base folders are
 * independent.
 */
class QV_EXPORT CSectorArchive
{
public:
    struct Limits
    {
        /** The most entries (folders included) an archive may hold. */
        long long maxEntries = 20000;
        /** The most bytes all its files may unpack to, counted while inflating. */
        long long maxBytes = 512LL * 1024 * 1024;
    };

    /**
     * The limits of the configuration (`KQ::getConfig`): "sectorZipMaxEntries"
     * and "sectorZipMaxBytes"; a missing, non-numeric or negative setting
     * gives the default. Any thread.
     */
    static Limits configuredLimits();

    /** An unpacker into `baseFolder` with the given limits. */
    CSectorArchive(const QString& baseFolder, const Limits& limits);
    ~CSectorArchive();

    CSectorArchive(const CSectorArchive&) = delete;
    CSectorArchive& operator=(const CSectorArchive&) = delete;

    /** Checks and unpacks the archive file at `archivePath` into the private folder (see the class comment). */
    bool stage(const QString& archivePath);
    /** After a failed `stage`: whether the archive itself was at fault (else writing failed). */
    bool archiveAtFault() const { return m_atFault; }

    /**
     * Moves what `stage` unpacked into the base folder (folders made as
     * needed), skipping files whose target exists. Nothing before a
     * successful `stage`. Returns the number of files moved; a move that
     * fails otherwise is logged and skipped.
     */
    int install();

    /** The paths (relative to the base, "/"-separated) the staged files go to, in entry order. */
    const QStringList& stagedFiles() const { return m_files; }

    /**
     * The relative path an entry path (already accepted by `IsSafeZipPath`
     * and normalized by it) unpacks to: member files of type folders
     * upper-cased, everything else unchanged. Pure; any thread.
     */
    static QString targetOf(const QString& normalized);

private:
    /** Logs the refusal, drops what was staged; `atFault` as `archiveAtFault`. */
    bool fail(const QString& archivePath, const std::string& why, bool atFault = true);
    /** Removes the private folder (through the file helpers) and forgets it. */
    void dropPrivate();
    /** Moves the entries of `from` into `to` (a folder the base lacks moves whole); the files moved. */
    int merge(const QString& from, const QString& to, const QString& relative);

    QString m_base;
    Limits m_limits;
    std::unique_ptr<QTemporaryDir> m_private;
    QStringList m_files;    // relative file paths, in entry order
    bool m_staged = false;
    bool m_atFault = false;
};

} // namespace KQ
