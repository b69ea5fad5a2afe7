#pragma once
// An IPv4 address field of four octet boxes ("VarnelPembrook.IPBox").

#include "pembrook/fieldframe.h"

namespace pembrook {

class FieldEdit;

class IPBox : public FieldFrame {
    Q_OBJECT
    Q_PROPERTY(QVariant Text READ Text WRITE setText)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(bool FlipBack READ FlipBack WRITE setFlipBack)

public:
    explicit IPBox(QWidget* parent = nullptr);
    ~IPBox() override;

    // The four octet texts joined by ".", as they stand.
    QVariant Text() const;
    // Writes a dotted address across the octets; false when the value has no text form.
    bool setText(const QVariant& value);
    // The octets' and separators' enabled state; the control itself stays enabled (this hides
    // QWidget::setEnabled on purpose).
    bool Enabled() const;
    void setEnabled(bool enabled);
    bool Locked() const;
    void setLocked(bool locked);
    // Set by a Backspace that moves back to the previous octet, so that entering it selects nothing.
    bool FlipBack() const { return flipBack_; }
    void setFlipBack(bool flipBack) { flipBack_ = flipBack; }

    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const;

signals:
    void Change();
    void KeyPress(int& KeyAscii);

private:
    bool rulesLocked() const;
    void octetChanged(int n);
    void octetKey(int n, int& code);
    void octetEntered(int n);
    void octetLeft(int n);
    void writeOctet(int n, const QString& piece);
    void layoutChildren() override;

    FieldEdit* txtBor;
    FieldEdit* txtIP[4];
    FieldEdit* sep[3];
    bool flipBack_ = false;
};

} // namespace pembrook
