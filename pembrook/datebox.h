#pragma once
// A date field of day, month and four-digit year parts ("VarnelPembrook.DateBox").

#include "pembrook/fieldframe.h"

namespace pembrook {

class FieldEdit;

class DateBox : public FieldFrame {
    Q_OBJECT
    Q_PROPERTY(QVariant Text READ Text WRITE setText)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    explicit DateBox(QWidget* parent = nullptr);
    ~DateBox() override;

    // The date built from the parts at midnight, or the empty value when a part is empty or no number.
    QVariant Text() const;
    // Empty values empty the parts; a date fills them; anything else turns the field red.
    void setText(const QVariant& value);
    // The parts' and separators' enabled state; the control itself stays enabled (this hides
    // QWidget::setEnabled on purpose).
    bool Enabled() const;
    void setEnabled(bool enabled);
    bool Locked() const;
    void setLocked(bool locked);

    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;

signals:
    void Change();
    void KeyPress(int& KeyAscii);

private:
    // The separator's read-only state stands for the locked state in the focus rules.
    bool rulesLocked() const;
    void partChanged(FieldEdit* part, FieldEdit* next);
    void partKey(FieldEdit* part, FieldEdit* previous, int& code);
    void partEntered(FieldEdit* part);
    void partLeft(FieldEdit* part);
    void setWarning(bool red);
    void layoutChildren() override;

    FieldEdit* txtBor;
    FieldEdit* txtDD;
    FieldEdit* txt1;
    FieldEdit* txtMM;
    FieldEdit* txt2;
    FieldEdit* txtYYYY;
};

} // namespace pembrook
