/*
 * Shows message boxes and runs modal dialogs, keeping track of the server line each was opened
 * for. ServerLineScope sets the current line kind; MsgBox checks it against the kinds that already
 * have a box up, and only then makes an OpenBox, which moves the kind into the open set until the
 * box is gone. Test answerers run inside that same bracket. The shared state sits in
 * function-local statics without a lock, so calls belong on the GUI thread.
 */
#include "platform/messagebox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <utility>

namespace platform {

namespace {
QString& titleStore() {
    static QString t = QStringLiteral("VarnelIRC Zuriziziz");
    return t;
}
MessageBoxAnswerer& boxAnswerer() {
    static MessageBoxAnswerer a;
    return a;
}
ModalAnswerer& modalAnswerer() {
    static ModalAnswerer a;
    return a;
}
RepeatedBoxSink& repeatSink() {
    static RepeatedBoxSink s;
    return s;
}
QByteArray& lineKind() {
    static QByteArray k;
    return k;
}
QSet<QByteArray>& openKinds() {
    static QSet<QByteArray> k;
    return k;
}
int& openCount() {
    static int n = 0;
    return n;
}

// Holds the box's kind open and the line kind cleared while the box is up.
class OpenBox {
public:
    // A box for kind "401" puts 401 in the open set and empties the line kind. If its event loop
    // then handles another 401 line, that line's scope sets the kind again, so its MsgBox finds
    // 401 open and shows nothing.
    OpenBox() : kind_(std::exchange(lineKind(), QByteArray())) {
        if (!kind_.isEmpty()) openKinds().insert(kind_);
        ++openCount();
    }
    ~OpenBox() {
        --openCount();
        if (!kind_.isEmpty()) openKinds().remove(kind_);
        lineKind() = kind_;
    }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

private:
    QByteArray kind_;
};

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

QList<ButtonSpec> buttonsFor(int set) {
    switch (set) {
    case MbOkCancel:
        return {{QMessageBox::Ok, MbResultOk}, {QMessageBox::Cancel, MbResultCancel}};
    case MbAbortRetryIgnore:
        return {{QMessageBox::Abort, MbResultAbort},
                {QMessageBox::Retry, MbResultRetry},
                {QMessageBox::Ignore, MbResultIgnore}};
    case MbYesNoCancel:
        return {{QMessageBox::Yes, MbResultYes}, {QMessageBox::No, MbResultNo}, {QMessageBox::Cancel, MbResultCancel}};
    case MbYesNo:
        return {{QMessageBox::Yes, MbResultYes}, {QMessageBox::No, MbResultNo}};
    case MbRetryCancel:
        return {{QMessageBox::Retry, MbResultRetry}, {QMessageBox::Cancel, MbResultCancel}};
    default:
        return {{QMessageBox::Ok, MbResultOk}};
    }
}
// The answer of a box closed without a choice.
int escapeAnswer(const QList<ButtonSpec>& specs) {
    // The last button is the answer: No (7) for Yes/No, Cancel (2) for OK/Cancel, Ignore (5) for
    // Abort/Retry/Ignore.
    return specs.size() > 1 ? specs.last().result : MbResultOk;
}
} // namespace

ServerLineScope::ServerLineScope(const QByteArray& kind) : previous_(std::exchange(lineKind(), kind)) {}
ServerLineScope::~ServerLineScope() {
    lineKind() = previous_;
}
int OpenBoxCount() {
    return openCount();
}
void setRepeatedBoxSink(RepeatedBoxSink sink) {
    repeatSink() = std::move(sink);
}

QString defaultMessageBoxTitle() {
    return titleStore();
}
void setDefaultMessageBoxTitle(const QString& title) {
    titleStore() = title;
}

void setMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    boxAnswerer() = std::move(answerer);
}
void setModalAnswerer(ModalAnswerer answerer) {
    modalAnswerer() = std::move(answerer);
}
bool hasMessageBoxAnswerer() {
    return static_cast<bool>(boxAnswerer());
}

int MsgBox(const QString& text, int style, const QString& title, QWidget* owner) {
    MessageBoxRequest req;
    req.text = text;
    req.style = style;
    req.title = title.isEmpty() ? defaultMessageBoxTitle() : title;
    const QList<ButtonSpec> specs = buttonsFor(req.buttons());
    // Must come before OpenBox, which empties the line kind, so that this test would no longer
    // match.
    if (!lineKind().isEmpty() && openKinds().contains(lineKind())) {
        if (repeatSink()) repeatSink()(req);
        return escapeAnswer(specs);
    }
    OpenBox open;
    if (boxAnswerer()) return boxAnswerer()(req);

    // Made on the heap: the owner may be a window that a line handled while the box is open deletes,
    // and it takes the box along.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setWindowTitle(req.title);
    box->setText(text);
    box->setTextFormat(Qt::PlainText);
    // Icons are compared as whole values, since 48 shares its bits with 16 and 32.
    switch (req.icon()) {
    case MbCritical:
        box->setIcon(QMessageBox::Critical);
        break;
    case MbQuestion:
        box->setIcon(QMessageBox::Question);
        break;
    case MbExclamation:
        box->setIcon(QMessageBox::Warning);
        break;
    case MbInformation:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons all;
    for (const ButtonSpec& s : specs)
        all |= s.button;
    box->setStandardButtons(all);
    // Style 292 is 4 + 32 + 256: Yes/No, question icon, index 1, so No is the default. An index
    // past the last button sets none.
    int defIndex = (style & MbDefaultButton3) ? 2 : (style & MbDefaultButton2) ? 1 : 0;
    if (defIndex < specs.size()) box->setDefaultButton(specs[defIndex].button);
    const int chosen = box->exec();
    // If the owner took the box along, the QPointer is null and this does nothing; specs is a
    // separate list and can still be read.
    delete box.data();
    for (const ButtonSpec& s : specs) {
        if (s.button == chosen) return s.result;
    }
    // Closed by the window manager: the box's escape answer.
    return escapeAnswer(specs);
}

int ExecModal(QDialog* dialog) {
    if (!dialog) return QDialog::Rejected;
    // A dialog is counted and holds its kind like a box, but is not itself held back as a repeat.
    OpenBox open;
    if (modalAnswerer()) return modalAnswerer()(dialog);
    return dialog->exec();
}

} // namespace platform
