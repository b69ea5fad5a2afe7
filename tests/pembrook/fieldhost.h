#pragma once
// A window that holds one entry field and a plain line edit after it, shown and active, with the
// key, mouse and focus moves the field tests make.

#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>

namespace pembrooktest {

class FieldHost {
public:
    // height > 0 gives the field that height, so that its bars have a track to click.
    explicit FieldHost(QWidget* control, int height = 0);
    ~FieldHost();

    template <typename T = QLineEdit> T* child(const char* name) const {
        return control_->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* box(const char* name) const { return child<QLineEdit>(name); }
    QScrollBar* bar(const char* name) const { return child<QScrollBar>(name); }
    QLineEdit* other() const { return other_; }

    // Keys go to the widget that has the focus, as a person's would.
    void type(const QString& text);
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void focus(QWidget* w, Qt::FocusReason reason = Qt::MouseFocusReason);
    void leave() { focus(other_); }
    void clickBar(QScrollBar* bar, bool up);
    void clickTrack(QScrollBar* bar, bool up);
    void paste(const QString& clip);
    QString focusName() const;
    // Takes the field out of the window's layout, free of a fixed height, and gives it this size.
    void resizeField(int width, int height);

private:
    QWidget window_;
    QWidget* control_;
    QLineEdit* other_;
};

// Sets Qt's default locale and, where the system has it, the C library's.
void useLocale(const char* name);

// Tests that run once in each locale named by the parameter.
class LocaleTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { useLocale(GetParam()); }
};

} // namespace pembrooktest
