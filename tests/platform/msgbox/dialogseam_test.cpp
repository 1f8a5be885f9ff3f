// The dialog seam in scripted mode: answers in order, Cancel when none is
// queued, and a log of everything each dialog asked.
#include <gtest/gtest.h>

#include "msgbox/dialogseam.h"
#include "msgbox/filedialog.h"
#include "msgbox/messagebox.h"

using ZB::CDialogSeam;
using ZB::DialogAnswer;

// Scripted mode, the answer queue and the call log are static state shared by the whole process.
// The fixture therefore starts each test with an empty queue and log, and leaves scripting
// switched off behind it.
class DialogSeam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CDialogSeam::setScripted(true);
        CDialogSeam::clear();
    }
    void TearDown() override
    {
        CDialogSeam::clear();
        CDialogSeam::setScripted(false);
    }
};

TEST_F(DialogSeam, ScriptedAnswersAreUsedInOrder)
{
    CDialogSeam::queueAnswer(DialogAnswer::withPath("/tmp/a.etl"));
    // The empty path in the middle is kept as an entry, so the dialog returns three strings, not
    // two.
    CDialogSeam::queueAnswer(DialogAnswer::withPaths({"/x/1.etl", "", "/x/2.etl"}));
    CDialogSeam::queueAnswer(DialogAnswer::withButton(QMessageBox::Ok));
    // A choice is a zero-based position in the button list passed to ask, so 1 stands for the
    // second button.
    CDialogSeam::queueAnswer(DialogAnswer::withChoice(1));
    CDialogSeam::queueAnswer(DialogAnswer::withPath("/folder"));

    // The calls below must come in the order of the queue, since each dialog takes the next
    // answer, and its kind has to suit that dialog.
    EXPECT_EQ(QString("/tmp/a.etl"), ZB::CFileDialog::getSaveFileName(nullptr, "T", "/root/a.etl", "files(*.etl)"));
    EXPECT_EQ(QStringList({"/x/1.etl", "", "/x/2.etl"}),
              ZB::CFileDialog::getOpenFileNames(nullptr, "O", "/root", "Index Files (*.etl)"));
    EXPECT_EQ(QMessageBox::Ok, ZB::CMessageBox::question(0, nullptr, "提示", "text", QMessageBox::Ok | QMessageBox::Cancel));
    EXPECT_EQ(1, ZB::CMessageBox::ask(nullptr, QMessageBox::Question, "提示", "replace?",
                                      {{"是", QMessageBox::ActionRole}, {"否", QMessageBox::ActionRole}}));
    EXPECT_EQ(QString("/folder"),
              ZB::CFileDialog::getExistingDirectory(nullptr, "Open Directory", "/root",
                                                    QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
    // Five answers were queued and five dialogs ran, so nothing may be left over.
    EXPECT_EQ(0, CDialogSeam::pendingAnswers());

    // The log follows call order, so calls[2] is the question and calls[4] the directory dialog.
    // Each entry holds the arguments that dialog was given.
    const std::vector<ZB::DialogCall> calls = CDialogSeam::calls();
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(QString("getSaveFileName"), calls[0].kind);
    EXPECT_EQ(QString("T"), calls[0].title);
    EXPECT_EQ(QString("/root/a.etl"), calls[0].dir);
    EXPECT_EQ(QString("files(*.etl)"), calls[0].filter);
    EXPECT_FALSE(calls[0].hasParent);
    EXPECT_TRUE(calls[0].scripted);
    EXPECT_EQ(QString("question"), calls[2].kind);
    EXPECT_EQ(int(QMessageBox::Ok | QMessageBox::Cancel), calls[2].buttons);
    // The question was asked without a default button, which is logged as NoButton.
    EXPECT_EQ(int(QMessageBox::NoButton), calls[2].defaultButton);
    EXPECT_EQ(QString("text"), calls[2].text);
    // Texts and roles are parallel lists: entry i of both describes button i.
    EXPECT_EQ(QStringList({"是", "否"}), calls[3].buttonTexts);
    EXPECT_EQ(QList<int>({int(QMessageBox::ActionRole), int(QMessageBox::ActionRole)}), calls[3].buttonRoles);
    EXPECT_EQ(int(QMessageBox::Question), calls[3].icon);
    EXPECT_EQ(int(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks), calls[4].options);
}

TEST_F(DialogSeam, UnscriptedCallsAnswerCancelAndAreLogged)
{
    // With an empty queue each dialog reports Cancel in its own return type: an empty string, an
    // empty list, the Cancel button, or -1 from ask, where 0 would mean the first button.
    EXPECT_EQ(QString(), ZB::CFileDialog::getSaveFileName(nullptr, "T", "", ""));
    EXPECT_TRUE(ZB::CFileDialog::getOpenFileNames(nullptr, "T", "", "").isEmpty());
    EXPECT_EQ(QMessageBox::Cancel, ZB::CMessageBox::question(0, nullptr, "t", "x", QMessageBox::Ok | QMessageBox::Cancel));
    EXPECT_EQ(-1, ZB::CMessageBox::ask(nullptr, QMessageBox::Question, "t", "x", {{"是", QMessageBox::ActionRole}}));
    // This call needs no answer here but is logged like the others, which makes it the fifth
    // entry.
    ZB::CMessageBox::information(nullptr, QMessageBox::NoIcon, "结果", "done");
    const std::vector<ZB::DialogCall> calls = CDialogSeam::calls();
    ASSERT_EQ(5u, calls.size());
    for (const ZB::DialogCall& call : calls)
        EXPECT_FALSE(call.scripted) << call.kind.toStdString();
    EXPECT_EQ(QString("information"), calls[4].kind);
    EXPECT_EQ(int(QMessageBox::NoIcon), calls[4].icon);
    EXPECT_EQ(QString("结果"), calls[4].title);

    // A choice outside the buttons is no choice.
    CDialogSeam::queueAnswer(DialogAnswer::withChoice(5));
    EXPECT_EQ(-1, ZB::CMessageBox::ask(nullptr, QMessageBox::Question, "t", "x", {{"是", QMessageBox::ActionRole}}));
}
