/*
 * Checks that message boxes and modal dialogs get their replies from a BoxAnswerer instead of a
 * user, and that controls are created from a registered class name. The two box tests each make an
 * answerer before opening anything, give it replies, then read back what it recorded.
 */
#include "platform/controlfactory.h"
#include "platform/messagebox.h"
#include "tests/support/answerer.h"

#include <QDialog>
#include <QObject>

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBox, AnswererRecordsTitleStyleAndQueuedAnswers) {
    zztest::BoxAnswerer answers;
    answers.queue(MbResultNo);
    EXPECT_EQ(MsgBox(QStringLiteral("Sure?"), MbYesNo + MbExclamation, QStringLiteral("Exit")), MbResultNo);
    // An empty queue answers with the first button of the set.
    EXPECT_EQ(MsgBox(QStringLiteral("Sure?"), MbYesNo), MbResultYes);
    EXPECT_EQ(MsgBox(QStringLiteral("Note")), MbResultOk);
    ASSERT_EQ(answers.boxes().size(), 3);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("Exit"));
    // The style went in as one sum, MbYesNo + MbExclamation; the record gives its icon part and
    // its button part separately.
    EXPECT_EQ(answers.boxes()[0].icon(), MbExclamation);
    EXPECT_EQ(answers.boxes()[0].buttons(), MbYesNo);
    EXPECT_EQ(answers.boxes()[2].title, defaultMessageBoxTitle());
}

TEST(MessageBox, ModalDialogsGoThroughTheAnswerer) {
    zztest::BoxAnswerer answers;
    QDialog dlg;
    // With no handler installed the dialog comes back rejected, and the call still counts towards
    // the total of 2 below.
    EXPECT_EQ(ExecModal(&dlg), QDialog::Rejected);
    answers.onModal([](QDialog* d) {
        d->setWindowTitle(QStringLiteral("seen"));
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(ExecModal(&dlg), QDialog::Accepted);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("seen"));
    EXPECT_EQ(answers.modalCount(), 2);
}

TEST(ControlFactory, CreatesByClassNameWithoutRegardToCase) {
    registerControlClass(QStringLiteral("VarnelTest.Thing"), [](QObject* p) {
        auto* o = new QObject(p);
        o->setObjectName(QStringLiteral("thing"));
        return o;
    });
    QObject parent;
    QObject* made = createControl(QStringLiteral("varneltest.THING"), &parent);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), &parent);
    EXPECT_EQ(createControl(QStringLiteral("VarnelTest.Missing")), nullptr);
}
