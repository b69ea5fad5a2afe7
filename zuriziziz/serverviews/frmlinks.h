#pragma once
// The "Network Links" window around the links tree. Closing it unloads it with its tree; the next
// links reply creates it again.
//
// Sizes and places are kept in twips (1/1440 inch) and turned into pixels at the widget edge.

#include <QWidget>

class IRCLinks;

class frmLinks : public QWidget {
    Q_OBJECT
public:
    explicit frmLinks(QWidget* parent = nullptr);
    ~frmLinks() override;
    ::IRCLinks* IRCLinks = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int toPixels(int twips) const;
    int toTwips(int pixels) const;
};

// The links window, made hidden on first use.
frmLinks* LinksForm();
bool LinksFormLoaded();
// Unloads it (at the end of the run).
void UnloadLinksForm();
