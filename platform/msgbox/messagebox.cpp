/*
 * Shows message boxes unless the seam answers in their place. Each method first describes its box
 * in a DialogCall and hands it to CDialogSeam::take; a QMessageBox is built only when that returns
 * false, so scripted mode creates no widget.
 */
#include "msgbox/messagebox.h"

#include <QAbstractButton>
#include <QPushButton>

#include "msgbox/dialogseam.h"

namespace ZB {

QMessageBox::StandardButton CMessageBox::question(int, QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton, bool)
{
    DialogCall call;
    call.kind = QStringLiteral("question");
    call.hasParent = parent != nullptr;
    call.title = title;
    call.text = text;
    call.icon = QMessageBox::Question;
    call.buttons = int(buttons);
    call.defaultButton = int(defaultButton);
    DialogAnswer answer;
    // The scripted button is returned as queued, even if it is not among the buttons offered.
    if (CDialogSeam::take(call, &answer))
        return answer.button;
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    const int result = box.exec();
    // exec returns the standard button's value here, since the box has no custom buttons; that
    // makes the cast valid.
    return static_cast<QMessageBox::StandardButton>(result);
}

int CMessageBox::ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const QList<QPair<QString, QMessageBox::ButtonRole>>& buttons)
{
    DialogCall call;
    call.kind = QStringLiteral("ask");
    call.hasParent = parent != nullptr;
    call.title = title;
    call.text = text;
    call.icon = icon;
    for (const auto& button : buttons) {
        call.buttonTexts << button.first;
        call.buttonRoles << int(button.second);
    }
    DialogAnswer answer;
    // A scripted index is checked against the list: with two buttons, 0 and 1 pass, while 2
    // becomes -1.
    if (CDialogSeam::take(call, &answer))
        return answer.choice >= 0 && answer.choice < buttons.size() ? answer.choice : -1;
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const auto& button : buttons)
        added << box.addButton(button.first, button.second);
    box.exec();
    // The list order gives the index; a null or unlisted button gives -1. That covers an empty
    // list too, where Qt adds an Ok button of its own.
    return added.indexOf(box.clickedButton());
}

void CMessageBox::information(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    DialogCall call;
    call.kind = QStringLiteral("information");
    call.hasParent = parent != nullptr;
    call.title = title;
    call.text = text;
    call.icon = icon;
    DialogAnswer answer;
    // Nothing in the answer is read, yet the call still uses up the oldest queued one, so a script
    // needs an entry for it too.
    if (CDialogSeam::take(call, &answer))
        return;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace ZB
