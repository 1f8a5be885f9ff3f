#pragma once

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

namespace ZB {

/** One dialog that was asked for, as the seam saw it. */
struct DialogCall
{
    /** "question", "ask", "information", "getSaveFileName", "getOpenFileNames", "getExistingDirectory". */
    QString kind;
    bool hasParent = false;
    /** Caption of a file dialog, title of a box. */
    QString title;
    /** Text of a box. */
    QString text;
    /** Start folder or proposed path of a file dialog. */
    QString dir;
    QString filter;
    /** `QFileDialog::Options` as int. */
    int options = 0;
    /** `QMessageBox::Icon` as int. */
    int icon = 0;
    /** Standard buttons of `question` and their default, as int. */
    int buttons = 0;
    int defaultButton = 0;
    /** Own buttons of `ask`, in the order added, with their roles. */
    QStringList buttonTexts;
    QList<int> buttonRoles;
    /** Whether a scripted answer was used (false: the real dialog, or Cancel in scripted mode). */
    bool scripted = false;
};

/** A scripted answer: the field that the dialog answers with is used. */
struct DialogAnswer
{
    QMessageBox::StandardButton button = QMessageBox::Cancel;  ///< for `question`
    int choice = -1;                                          ///< for `ask`: index of the button clicked
    QStringList paths;                                        ///< for the file dialogs (first path for single ones)

    static DialogAnswer withButton(QMessageBox::StandardButton b);
    static DialogAnswer withChoice(int index);
    static DialogAnswer withPath(const QString& path);
    static DialogAnswer withPaths(const QStringList& paths);
};

/**
 * The one seam in front of every modal dialog of the library (message boxes
 * and file dialogs, `ZB::CMessageBox` and `ZB::CFileDialog`). By default the
 * real Qt dialogs run. A test switches the seam to scripted mode: then no
 * window opens, every call is logged with what it asked, and each call takes
 * the oldest queued answer; a call without a queued answer answers Cancel
 * (an empty path, no choice) and is logged as unscripted.
 *
 * GUI thread only (dialogs are modal); the log and queue are guarded, so a
 * test may read them from anywhere.
 */
class CDialogSeam
{
public:
    static void setScripted(bool on);
    static bool isScripted();
    static void queueAnswer(const DialogAnswer& answer);
    /** Forgets the log and the queued answers (the mode stays). */
    static void clear();
    static std::vector<DialogCall> calls();
    /** Queued answers not yet used. */
    static int pendingAnswers();

    // For the dialog classes: logs the call; true (with the answer) when the
    // seam is scripted, false when the real dialog is to run.
    static bool take(DialogCall call, DialogAnswer* answer);
};

} // namespace ZB
