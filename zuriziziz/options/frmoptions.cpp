/*
 * Shows the stored settings on pages chosen from a tree and writes the widgets back when the user
 * presses OK. The constructor builds the widgets and the tree before it loads the values, because
 * loading selects list entries by index. Values go from the settings through fillFields() to the
 * widgets and return through writeSettings(); in between, the sound files wait in effectFiles_ and
 * the skin colour in sampleColor_. Closing by OK, by Cancel or by destruction goes through
 * unload(), which settles the program's skin colour and clears the open flag once. While the
 * colour picker is showing, OK and Cancel act on the picker instead of the dialog.
 */
#include "zuriziziz/options/frmoptions.h"

#include "pembrook/pembrook.h"
#include "pembrook/scrollbox.h"
#include "platform/controlfactory.h"
#include "platform/messagebox.h"
#include "zuriziziz/chattext/bfolder.h"
#include "zuriziziz/chattext/colorpicker.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programfolder.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/services/options.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/direct/identsrv.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/options/frmsounds.h"
#include "zuriziziz/serverviews/frmstatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace zz;

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kDisplay = QStringLiteral("Display");
const QString kSound = QStringLiteral("Sound");
const QString kLogging = QStringLiteral("Logging");
const QString kFirewall = QStringLiteral("Firewall");
// The name under which numberField() asks the control factory for its fields. If the factory
// doesn't give a ScrollBox for it, numberField() makes one directly.
const QString kScrollBoxClass = QStringLiteral("VarnelPembrook.ScrollBox");
// These two captions also carry state: cmdEnableRatings_Click() compares the button's text with
// kEnableRatings to choose its action, so set the text from these constants and not from a
// literal.
const QString kEnableRatings = QStringLiteral("Enable Ratings...");
const QString kDisableRatings = QStringLiteral("Disble Ratings...");

// The data role of the tree's node keys. The collapse handler recognises the root by the key
// "ROOT" kept here and not by its caption.
constexpr int kTreeRole = Qt::UserRole;

// The position is the index into Frame, so this order must match the build calls in buildWindow().
// The texts must also equal the node texts in buildTree(), since tvList_NodeClick() finds a page
// by comparing them.
const char* const kPageNames[frmOptions::PageCount] = {"General", "Firewall", "Display", "Sounds",
                                                       "Alerts",  "Logging",  "Other",   "Content"};

// Reads with the Dialog reader, so the values fillFields() shows come through one route.
// writeSettings() reads the log folder without naming that reader.
QString dialogSetting(const QString& section, const char* key) {
    return ReadCatalogSetting(section, QLatin1String(key), SettingReader::Dialog);
}

bool dialogTruth(const QString& section, const char* key) {
    return ParseBool(dialogSetting(section, key));
}

// A check box's value as the settings keep it: "1" ticked, "0" clear.
QString boxText(const QCheckBox* box) {
    // A greyed box gives "0" as well, which is why writeSettings() has to leave out greyed boxes
    // before it calls this.
    return box->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
}

// Greyed counts as not ticked. An ident box greyed by a policy value of 2 therefore leaves the
// ident server not listening after OK.
bool ticked(const QCheckBox* box) {
    return box->checkState() == Qt::Checked;
}

// A box given a number, as a policy value sets one: 0 clear, 1 ticked, 2 greyed; any other clear.
void setBoxValue(QCheckBox* box, int value) {
    // The grey state is also the mark that writeSettings() looks for, so a policy value of 2 keeps
    // the stored setting, while 0 or 1 is saved like a choice.
    if (value == 2) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

// A list given an index; one outside the list leaves it without a selection.
void setListIndex(QComboBox* list, std::optional<int> index) {
    // The test for a missing index comes first, so the optional is not read when empty. With three
    // entries, 2 selects the last one, while 3, -1 and no value all clear the selection.
    list->setCurrentIndex(index && *index >= 0 && *index < list->count() ? *index : -1);
}

// A number field's whole number as the settings store it.
QString numberText(const pembrook::ScrollBox* field) {
    // A text that isn't a number converts to 0 and is stored as "0". llround takes halves away
    // from zero, so a text of 2.5 would give "3".
    return QString::number(qint64(std::llround(field->Text().toDouble())));
}

// The same rounding as numberText(), for callers that go on to calculate or compare. The result is
// narrowed to int, so the field must hold a number in that range.
int fieldNumber(const pembrook::ScrollBox* field) {
    return int(std::llround(field->Text().toDouble()));
}

// Gives a widget its own background colour. It accepts null, and it changes a copy of the widget's
// palette, so the other colour roles stay as they were.
void paint(QWidget* w, const QColor& colour) {
    if (!w) return;
    // Buttons fill with their button colour unless told otherwise.
    w->setBackgroundRole(QPalette::Window);
    // Without this a child widget lets its parent's background show through, and the colour set
    // below would not be seen on it.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

// Creating the layout with the parent installs it there, so the parent must not have a layout yet.
// The widget then owns the layout.
QFormLayout* formIn(QWidget* parent) {
    auto* form = new QFormLayout(parent);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(3);
    form->setHorizontalSpacing(6);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

// The vertical counterpart of formIn(), with the same margins and spacing and the same need for a
// parent that has no layout yet.
QVBoxLayout* columnIn(QWidget* parent) {
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(3);
    return column;
}

// Returns the widget with its own type, so it can be made, named and assigned to its member in one
// expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

// The index is that of Frame and not the node's place in the tree: 1 gives "Firewall", though the
// tree lists that page sixth. An index outside the range gives a null string.
QString frmOptions::PageName(int index) {
    return index >= 0 && index < PageCount ? QLatin1String(kPageNames[index]) : QString();
}

// The numbered steps depend on their order. The widgets must exist before anything else runs, the
// key list must be full before fillFields() selects in it, and fillFields() must have loaded the
// effect files before the first one is shown.
frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOptions"));
    buildWindow();

    // 1. Whether this is the first run, before anything can change it.
    firstRunAtLoad_ = IsFirstRunState();
    // 2. The content advisor's button.
    RefreshContentButton();
    // 3. The pages take the page area.
    for (QFrame* page : Frame)
        page->setGeometry(pageArea_);
    // 4. The key list.
    cboSecond->clear();
    // The index in this list is what gets stored as the second half of the push-to-talk key, so
    // moving or inserting entries changes the meaning of keys already saved. "None" is 0 and F1 to
    // F12 are 1 to 12.
    cboSecond->addItem(QStringLiteral("None"));
    for (int n = 1; n <= 12; ++n)
        cboSecond->addItem(QStringLiteral("F%1").arg(n));
    // These take indexes 13 to 17, so "Tab" is 13 and "Print" is 17.
    for (const char* k : {"Tab", "Caps", "Num", "Insert", "Print"})
        cboSecond->addItem(QLatin1String(k));
    // The digits take 18 to 27, so "0" is 18.
    for (char c = '0'; c <= '9'; ++c)
        cboSecond->addItem(QString(QLatin1Char(c)));
    // The letters take 28 to 53, so "A" is 28 and "Z" ends the list at 53.
    for (char c = 'A'; c <= 'Z'; ++c)
        cboSecond->addItem(QString(QLatin1Char(c)));
    // 5. The skin colour.
    UpdateColor();
    // 6 and 7. The tree and its start page.
    buildTree();
    // 8. The fields.
    fillFields();
    // 9. The first event's sound file.
    cboEvent->setCurrentIndex(0);
    // Called directly because the list has been on its first entry since it was filled. Setting
    // index 0 again changes nothing and so sends no signal, and the label would not show the
    // loaded file.
    cboEvent_Click();
    // 10. Automatic reconnection waits while the dialog is loaded.
    State().OptionsOpenFlag = true;
}

// Covers a dialog that is destroyed without having been closed through done(). After a normal
// close unload() returns at once.
frmOptions::~frmOptions() {
    unload();
}

// Converts twips, 1440 to the inch, to pixels at the dialog's logical resolution. At 96 dots per
// inch 15 twips make one pixel, so 780 becomes 52 and 300 becomes 20. Layout sizes in this file
// are mostly given in twips and must pass through here.
int frmOptions::px(int t) const {
    return int(std::lround(t * logicalDpiX() / 1440.0));
}

// Makes a number field through the control factory and never returns null. Registration is checked
// on each call, so the first field made also registers the controls if nothing else has done so.
pembrook::ScrollBox* frmOptions::numberField(QWidget* parent, const QString& name) {
    if (!platform::isControlClassRegistered(kScrollBoxClass)) registerPembrookControls();
    QObject* made = platform::createControl(kScrollBoxClass, parent);
    auto* field = qobject_cast<pembrook::ScrollBox*>(made);
    if (!field) {
        // The factory may have made an object of another type, which would otherwise stay behind
        // as a child of the page. Deleting null is harmless when it made nothing.
        delete made;
        field = new pembrook::ScrollBox(parent);
    }
    field->setObjectName(name);
    field->setFixedSize(px(780), px(300));
    return field;
}

// --- the window ---

void frmOptions::buildWindow() {
    // The pages are built first, then measured, and only then are the window and its other parts
    // placed. The signals are connected last, so the designed states set while building start no
    // handlers.
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    // The category panel with the tree comes first in the tab order.
    MainCat = named(new QFrame(this), "MainCat");
    lblCategory = new QLabel(QStringLiteral("Category:"), MainCat);
    tvList = named(new QTreeWidget(MainCat), "tvList");
    tvList->setHeaderHidden(true);
    tvList->setColumnCount(1);
    tvList->setRootIsDecorated(true);
    tvList->setIndentation(px(180));
    lblCategory->setBuddy(tvList);

    // The pages start hidden and share one area. tvList_NodeClick() shows one of them at a time.
    for (int i = 0; i < PageCount; ++i) {
        Frame[i] = new QFrame(this);
        Frame[i]->setObjectName(QStringLiteral("Frame%1").arg(i));
        Frame[i]->setFrameShape(QFrame::StyledPanel);
        Frame[i]->hide();
    }
    // Each number here must be the page's position in kPageNames. A page built into another frame
    // would appear under the wrong tree node.
    buildGeneral(Frame[0]);
    buildFirewall(Frame[1]);
    buildDisplay(Frame[2]);
    buildSounds(Frame[3]);
    buildAlerts(Frame[4]);
    buildLogging(Frame[5]);
    buildOther(Frame[6]);
    buildContent(Frame[7]);

    // The page area, grown where a page's texts need more room in the font in use.
    QSize need(px(PageWidth), px(PageHeight));
    // expandedTo() takes the larger width and the larger height separately, so the area fits the
    // widest page and the tallest page even when they are different ones.
    for (QFrame* page : Frame)
        need = need.expandedTo(page->sizeHint());
    // Kept in a member because the constructor gives this rectangle to the pages later. The right
    // and bottom edges move with the growth, while the left and top stay fixed.
    pageArea_ = QRect(px(PageLeft), px(PageTop), need.width(), need.height());
    const int extraWidth = need.width() - px(PageWidth), extraHeight = need.height() - px(PageHeight);

    // The window grows by the same amount as the page area. If a page needs 20 pixels more width
    // than designed, the window becomes 20 pixels wider and the buttons, placed from its right
    // edge, move along.
    setFixedSize(px(FormWidth) + extraWidth, px(FormHeight) + extraHeight);
    // Has to follow the sizing, because rect().center() is half the final size. Without a screen
    // the window stays where the system puts it.
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. The
    // panel starts at px(60) and ends level with the pages.
    MainCat->setGeometry(px(60), px(60), px(1710), pageArea_.bottom() + 1 - px(60));
    lblCategory->setGeometry(px(60), px(30), px(1590), px(240));
    tvList->setGeometry(px(60), px(300), px(1590), MainCat->height() - px(300));

    // A child of the dialog that lies over the page area, not a window of its own. Its visibility
    // is the state that accept(), reject(), closeEvent() and tvList_NodeClick() test.
    Picker = named(new ColorPicker(this), "Picker");
    Picker->move(pageArea_.topLeft());
    Picker->hide();

    cmdOk = named(new QPushButton(QStringLiteral("&OK"), this), "cmdOk");
    cmdCancel = named(new QPushButton(QStringLiteral("C&ancel"), this), "cmdCancel");
    const int buttonTop = pageArea_.bottom() + 1 + px(180);
    // Placed from the right edge: a margin of 135 twips, Cancel 1155 wide, a gap of 120, then OK
    // 1155 wide. At 96 dots per inch Cancel starts 86 pixels from the edge and OK 171, which
    // leaves 8 pixels between them.
    cmdCancel->setGeometry(width() - px(135 + 1155), buttonTop, px(1155), px(435));
    cmdOk->setGeometry(width() - px(135 + 1155 + 120 + 1155), buttonTop, px(1155), px(435));
    // Enter presses OK, so it also takes the colour while the picker is open, because accept()
    // handles that case first.
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &frmOptions::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::reject);

    // The port proposals: the designed states are set, so only later changes propose.
    connect(chkSSL, &QCheckBox::stateChanged, this,
            [this](int state) { txtPort->setText(state == Qt::Checked ? 994 : 6667); });
    // Choosing another protocol fires toggled twice, once for the button that goes off and once
    // for the one that goes on. The test lets only the new choice write its port.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) txtFireport->setText(1080);
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) txtFireport->setText(1080);
    });
    // These handlers also run when code checks a button, which is why fillFields() must set the
    // stored port after the protocol.
    connect(Option3, &QRadioButton::toggled, this, [this](bool on) {
        if (on) txtFireport->setText(80);
    });

    connect(cmdReset, &QPushButton::clicked, this, &frmOptions::cmdReset_Click);
    connect(cmdChangeColor, &QPushButton::clicked, this, &frmOptions::cmdChangeColor_Click);
    connect(CmdOSDefault, &QPushButton::clicked, this, &frmOptions::CmdOSDefault_Click);
    connect(Picker, &ColorPicker::ColorSelected, this, &frmOptions::Picker_ColorSelected);
    // The signal's index is dropped, because cboEvent_Click() reads the list itself and can then
    // also be called without a signal.
    connect(cboEvent, &QComboBox::currentIndexChanged, this, [this] { cboEvent_Click(); });
    connect(cmdSet, &QPushButton::clicked, this, &frmOptions::cmdSet_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmOptions::cmdClear_Click);
    // i is captured by value, so each button keeps its own number: 0 for the sound folder and 1
    // for the log folder.
    for (int i = 0; i < 2; ++i)
        connect(cmdSetFolder[i], &QPushButton::clicked, this, [this, i] { cmdSetFolder_Click(i); });
    connect(cmdEnableRatings, &QPushButton::clicked, this, &frmOptions::cmdEnableRatings_Click);
    connect(cmdSettings, &QPushButton::clicked, this, &frmOptions::cmdSettings_Click);
}

void frmOptions::buildGeneral(QFrame* page) {
    QFormLayout* form = formIn(page);
    txtServer = named(new QLineEdit(page), "txtServer");
    form->addRow(QStringLiteral("Server Name:"), txtServer);
    // numberField() has already fixed both dimensions. The next statement widens the field and
    // keeps its height.
    txtPort = numberField(page, QStringLiteral("txtPort"));
    txtPort->setFixedWidth(px(900));
    chkSSL = named(new QCheckBox(QStringLiteral("SSL"), page), "chkSSL");
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(txtPort);
    portRow->addSpacing(px(180));
    portRow->addWidget(chkSSL);
    portRow->addStretch(1);
    form->addRow(QStringLiteral("Port:"), portRow);
    txtNickname = named(new QLineEdit(page), "txtNickname");
    form->addRow(QStringLiteral("Nickname:"), txtNickname);
    txtOperID = named(new QLineEdit(page), "txtOperID");
    form->addRow(QStringLiteral("User ID:"), txtOperID);
    txtPassword = named(new QLineEdit(page), "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password:"), txtPassword);
    cboSecurityPackage = named(new QComboBox(page), "cboSecurityPackage");
    // The setting holds the index and not the text, so 0 is "ANON", 1 is "NTLM;ANON" and 2 is
    // "NTLM". A policy value selects by the same numbers.
    cboSecurityPackage->addItems({QStringLiteral("ANON"), QStringLiteral("NTLM;ANON"), QStringLiteral("NTLM")});
    form->addRow(QStringLiteral("Security Package:"), cboSecurityPackage);
    chkIdentd = named(new QCheckBox(QStringLiteral("Enable Identd Server"), page), "chkIdentd");
    form->addRow(chkIdentd);
}

void frmOptions::buildFirewall(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    chkFirewall = named(new QCheckBox(QStringLiteral("Use Firewall"), page), "chkFirewall");
    column->addWidget(chkFirewall);
    FrameProtocol = named(new QGroupBox(QStringLiteral("Protocol"), page), "FrameProtocol");
    auto* protocols = new QHBoxLayout(FrameProtocol);
    protocols->setContentsMargins(6, 2, 6, 2);
    // The three buttons exclude each other because they share FrameProtocol as their parent. With
    // a different parent, one of them could be checked beside another.
    Option1 = named(new QRadioButton(QStringLiteral("Socks4"), FrameProtocol), "Option1");
    Option2 = named(new QRadioButton(QStringLiteral("Socks5"), FrameProtocol), "Option2");
    Option3 = named(new QRadioButton(QStringLiteral("Proxy"), FrameProtocol), "Option3");
    protocols->addWidget(Option1);
    protocols->addWidget(Option2);
    protocols->addWidget(Option3);
    // "Socks4" is the designed choice.
    Option1->setChecked(true);
    column->addWidget(FrameProtocol);
    auto* fields = new QFormLayout;
    fields->setVerticalSpacing(3);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    txtHostname = named(new QLineEdit(page), "txtHostname");
    fields->addRow(QStringLiteral("Hostname:"), txtHostname);
    txtUserID = named(new QLineEdit(page), "txtUserID");
    fields->addRow(QStringLiteral("User ID:"), txtUserID);
    txtFirepass = named(new QLineEdit(page), "txtFirepass");
    txtFirepass->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Password:"), txtFirepass);
    txtFireport = numberField(page, QStringLiteral("txtFireport"));
    txtFireport->setFixedWidth(px(900));
    fields->addRow(QStringLiteral("Port:"), txtFireport);
    column->addLayout(fields);
    column->addStretch(1);
}

void frmOptions::buildDisplay(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    auto* sizeRow = new QHBoxLayout;
    cboTextSize = named(new QComboBox(page), "cboTextSize");
    // The index is stored as "FontSize": 0 for small, 1 for medium and 2 for large. New sizes
    // belong at the end if saved values are to keep their meaning.
    cboTextSize->addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
    auto* sizeLabel = new QLabel(QStringLiteral("Font Size:"), page);
    sizeLabel->setBuddy(cboTextSize);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(cboTextSize, 1);
    column->addLayout(sizeRow);
    chkDisableMsgFormat =
        named(new QCheckBox(QStringLiteral("Disable message formatting"), page), "chkDisableMsgFormat");
    column->addWidget(chkDisableMsgFormat);
    chkDisableURLs = named(new QCheckBox(QStringLiteral("Disable URLs contained in messages"), page), "chkDisableURLs");
    column->addWidget(chkDisableURLs);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(QStringLiteral("Skin color:"), page));
    cmdChangeColor = named(new QPushButton(QStringLiteral("Change"), page), "cmdChangeColor");
    CmdOSDefault = named(new QPushButton(QStringLiteral("System Default"), page), "CmdOSDefault");
    colourRow->addWidget(cmdChangeColor);
    colourRow->addWidget(CmdOSDefault);
    colourRow->addStretch(1);
    column->addLayout(colourRow);
    // Stays hidden and is not put in the column. setSampleColor() and UpdateColor() still paint it
    // with the sample colour.
    picColor = named(new QFrame(page), "picColor");
    picColor->hide();

    FrameFormat = named(new QGroupBox(QStringLiteral("Message Format"), page), "FrameFormat");
    auto* format = new QVBoxLayout(FrameFormat);
    format->setContentsMargins(6, 2, 6, 2);
    format->setSpacing(1);
    auto* noticeRow = new QHBoxLayout;
    cboNotice = named(new QComboBox(FrameFormat), "cboNotice");
    // Stored as the index, so 0 is "Contacts", 1 is "Status" and 2 is "Active Window".
    cboNotice->addItems({QStringLiteral("Contacts"), QStringLiteral("Status"), QStringLiteral("Active Window")});
    auto* noticeLabel = new QLabel(QStringLiteral("Display notices in:"), FrameFormat);
    noticeLabel->setBuddy(cboNotice);
    noticeRow->addWidget(noticeLabel);
    noticeRow->addWidget(cboNotice, 1);
    format->addLayout(noticeRow);
    // None of the three is checked here. If the stored format is not recognised, none becomes
    // checked and writeSettings() leaves the setting as it is.
    optSay1 = named(new QRadioButton(QStringLiteral("Nick says \"msg\""), FrameFormat), "optSay1");
    optSay2 = named(new QRadioButton(QStringLiteral("Nick says: msg"), FrameFormat), "optSay2");
    optSay3 = named(new QRadioButton(QStringLiteral("<Nick> msg"), FrameFormat), "optSay3");
    format->addWidget(optSay1);
    format->addWidget(optSay2);
    format->addWidget(optSay3);
    column->addWidget(FrameFormat);

    auto* iconRow = new QHBoxLayout;
    chkGestIcons = named(new QCheckBox(QStringLiteral("Use gesture icons"), page), "chkGestIcons");
    chkOnTop = named(new QCheckBox(QStringLiteral("Always on top"), page), "chkOnTop");
    iconRow->addWidget(chkGestIcons);
    iconRow->addWidget(chkOnTop);
    iconRow->addStretch(1);
    column->addLayout(iconRow);
    column->addStretch(1);
}

void frmOptions::buildSounds(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    chkRequests = named(new QCheckBox(QStringLiteral("Play sound requests"), page), "chkRequests");
    column->addWidget(chkRequests);
    chkSounds = named(new QCheckBox(QStringLiteral("Play sound effects"), page), "chkSounds");
    column->addWidget(chkSounds);

    fraSounds = named(new QGroupBox(QStringLiteral("Sound Effects"), page), "fraSounds");
    auto* effects = new QVBoxLayout(fraSounds);
    effects->setContentsMargins(6, 2, 6, 4);
    effects->setSpacing(3);
    lblSoundSet = named(new QLabel(QStringLiteral("None"), fraSounds), "lblSoundSet");
    // The label shows file names. As plain text, a name that contains something like "<b>" is
    // shown as it is and not read as markup.
    lblSoundSet->setTextFormat(Qt::PlainText);
    effects->addWidget(lblSoundSet);
    auto* eventRow = new QHBoxLayout;
    cboEvent = named(new QComboBox(fraSounds), "cboEvent");
    // The entries follow soundEffectKeys(), and fillFields() loads effectFiles_ in the same order.
    // The selected index can therefore be used directly in effectFiles_.
    for (const SoundEffectInfo& e : soundEffectKeys())
        cboEvent->addItem(QLatin1String(e.listItem));
    cmdSet = named(new QPushButton(QStringLiteral("Change"), fraSounds), "cmdSet");
    cmdClear = named(new QPushButton(QStringLiteral("&Clear"), fraSounds), "cmdClear");
    eventRow->addWidget(cboEvent, 1);
    eventRow->addWidget(cmdSet);
    eventRow->addWidget(cmdClear);
    effects->addLayout(eventRow);
    column->addWidget(fraSounds);

    column->addWidget(new QLabel(QStringLiteral("Sound Folder:"), page));
    auto* folderRow = new QHBoxLayout;
    txtMusicFolder = named(new QLineEdit(page), "txtMusicFolder");
    // Index 0 belongs to the sound folder. The button with index 1 is made on the logging page,
    // and cmdSetFolder_Click() tells the two apart by this number.
    cmdSetFolder[0] = named(new QPushButton(QStringLiteral(".."), page), "cmdSetFolder0");
    cmdSetFolder[0]->setFixedWidth(px(400));
    folderRow->addWidget(txtMusicFolder, 1);
    folderRow->addWidget(cmdSetFolder[0]);
    column->addLayout(folderRow);

    chkPushToTalk = named(new QCheckBox(QStringLiteral("Use Push To Talk"), page), "chkPushToTalk");
    column->addWidget(chkPushToTalk);
    auto* keysRow = new QHBoxLayout;
    cboFirst = named(new QComboBox(page), "cboFirst");
    // The index is stored as the first half of the push-to-talk key, so "None" is 0, "Left Shift"
    // is 1 and "Left Alt" is 3. The order must not change under saved settings.
    cboFirst->addItems({QStringLiteral("None"), QStringLiteral("Left Shift"), QStringLiteral("Right Shift"),
                        QStringLiteral("Left Alt"), QStringLiteral("Right Alt"), QStringLiteral("Left Ctl"),
                        QStringLiteral("Right Ctl")});
    // Left empty here. The constructor fills it before fillFields() selects an entry.
    cboSecond = named(new QComboBox(page), "cboSecond");
    keysRow->addWidget(cboFirst, 1);
    keysRow->addWidget(new QLabel(QStringLiteral("+"), page));
    keysRow->addWidget(cboSecond, 1);
    column->addLayout(keysRow);
    column->addStretch(1);
}

void frmOptions::buildAlerts(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    chkShowAlerts = named(new QCheckBox(QStringLiteral("Show alert window on new events"), page), "chkShowAlerts");
    chkKeepOpen = named(new QCheckBox(QStringLiteral("Keep alert window open"), page), "chkKeepOpen");
    chkFlash = named(new QCheckBox(QStringLiteral("Flash window on new message"), page), "chkFlash");
    column->addWidget(chkShowAlerts);
    column->addWidget(chkKeepOpen);
    column->addWidget(chkFlash);

    FrameNotify = named(new QGroupBox(QStringLiteral("Notify me when members"), page), "FrameNotify");
    auto* notify = new QGridLayout(FrameNotify);
    notify->setContentsMargins(6, 2, 6, 2);
    notify->setVerticalSpacing(1);
    chkJoin = named(new QCheckBox(QStringLiteral("Join the channel"), FrameNotify), "chkJoin");
    chkPart = named(new QCheckBox(QStringLiteral("Leave the channel"), FrameNotify), "chkPart");
    chkMode = named(new QCheckBox(QStringLiteral("Change topic and modes"), FrameNotify), "chkMode");
    chkNick = named(new QCheckBox(QStringLiteral("Change nickname"), FrameNotify), "chkNick");
    notify->addWidget(chkJoin, 0, 0);
    notify->addWidget(chkPart, 1, 0);
    notify->addWidget(chkMode, 2, 0);
    notify->addWidget(chkNick, 3, 0);
    column->addWidget(FrameNotify);

    Frame1 = named(new QGroupBox(QStringLiteral("Channels"), page), "Frame1");
    // formIn() sets its usual margins, which the next statement replaces with tighter ones for use
    // inside a group box.
    QFormLayout* channels = formIn(Frame1);
    channels->setContentsMargins(6, 2, 6, 4);
    txtAutoJoin = named(new QLineEdit(Frame1), "txtAutoJoin");
    txtWatch = named(new QLineEdit(Frame1), "txtWatch");
    channels->addRow(QStringLiteral("Auto Join:"), txtAutoJoin);
    channels->addRow(QStringLiteral("Watch:"), txtWatch);
    column->addWidget(Frame1);
    column->addStretch(1);
}

void frmOptions::buildLogging(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    chkLogChannel = named(new QCheckBox(QStringLiteral("Log channels"), page), "chkLogChannel");
    chkLogPrivate = named(new QCheckBox(QStringLiteral("Log private messages"), page), "chkLogPrivate");
    chkLogStatus = named(new QCheckBox(QStringLiteral("Log status window"), page), "chkLogStatus");
    column->addWidget(chkLogChannel);
    column->addWidget(chkLogPrivate);
    column->addWidget(chkLogStatus);
    column->addWidget(new QLabel(QStringLiteral("Log Folder:"), page));
    auto* folderRow = new QHBoxLayout;
    txtLogFolder = named(new QLineEdit(page), "txtLogFolder");
    cmdSetFolder[1] = named(new QPushButton(QStringLiteral(".."), page), "cmdSetFolder1");
    cmdSetFolder[1]->setFixedWidth(px(400));
    folderRow->addWidget(txtLogFolder, 1);
    folderRow->addWidget(cmdSetFolder[1]);
    column->addLayout(folderRow);
    chkStripColor = named(new QCheckBox(QStringLiteral("Remove formatting codes from log"), page), "chkStripColor");
    column->addWidget(chkStripColor);
    column->addStretch(1);
}

void frmOptions::buildOther(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    chkTabMessages = named(new QCheckBox(QStringLiteral("Tab message windows"), page), "chkTabMessages");
    chkTimeStamp = named(new QCheckBox(QStringLiteral("Time stamp all windows"), page), "chkTimeStamp");
    chkBoxClear = named(new QCheckBox(QStringLiteral("Clear message windows on close"), page), "chkBoxClear");
    chkTyping = named(new QCheckBox(QStringLiteral("Notify recipient of new message being typed"), page), "chkTyping");
    column->addWidget(chkTabMessages);
    column->addWidget(chkTimeStamp);
    column->addWidget(chkBoxClear);
    column->addWidget(chkTyping);

    // Builds one row of a check box, a number field and a unit. The two pointers are taken by
    // reference because the lambda fills in the dialog's members; passed by value, they would stay
    // unset.
    auto boxRow = [&](QCheckBox*& box, const char* boxName, const QString& caption, pembrook::ScrollBox*& field,
                      const char* fieldName, const QString& unit) {
        auto* row = new QHBoxLayout;
        box = named(new QCheckBox(caption, page), boxName);
        field = numberField(page, QLatin1String(fieldName));
        row->addWidget(box);
        row->addWidget(field);
        row->addWidget(new QLabel(unit, page));
        row->addStretch(1);
        column->addLayout(row);
    };
    boxRow(chkIdleMembers, "chkIdleMembers", QStringLiteral("Display channel members as quiet after"), txtIdleMembers,
           "txtIdleMembers", QStringLiteral("mins"));
    boxRow(chkAutoAway, "chkAutoAway", QStringLiteral("Set 'Away' status after"), txtAutoAway, "txtAutoAway",
           QStringLiteral("mins"));
    boxRow(chkDCC, "chkDCC", QStringLiteral("Bind DCC Port"), txtDCC, "txtDCC", QStringLiteral("TCP"));

    auto* blockRow = new QHBoxLayout;
    txtBlock = named(new QLineEdit(page), "txtBlock");
    auto* blockLabel = new QLabel(QStringLiteral("Block File Types:"), page);
    blockLabel->setBuddy(txtBlock);
    blockRow->addWidget(blockLabel);
    blockRow->addWidget(txtBlock, 1);
    column->addLayout(blockRow);
    cmdReset = named(new QPushButton(QStringLiteral("&Reset Window Positions"), page), "cmdReset");
    column->addWidget(cmdReset, 0, Qt::AlignLeft);
    column->addStretch(1);
}

void frmOptions::buildContent(QFrame* page) {
    QVBoxLayout* column = columnIn(page);
    chkOnlyFromBuddy =
        named(new QCheckBox(QStringLiteral("Only accept messages from contact list"), page), "chkOnlyFromBuddy");
    chkFilter =
        named(new QCheckBox(QStringLiteral("Filter incoming messages containing profanity"), page), "chkFilter");
    column->addWidget(chkOnlyFromBuddy);
    column->addWidget(chkFilter);

    Frame2 = named(new QGroupBox(QStringLiteral("Content Advisor"), page), "Frame2");
    auto* advisor = new QGridLayout(Frame2);
    advisor->setContentsMargins(6, 4, 6, 6);
    auto* icon = new QLabel(Frame2);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    auto* text = new QLabel(QStringLiteral("Ratings help you control what kind of Internet content the users of "
                                           "your computer are allowed to view."),
                            Frame2);
    text->setWordWrap(true);
    // The caption is provisional: the constructor calls RefreshContentButton() right after
    // building, which sets it from the actual ratings state.
    cmdEnableRatings = named(new QPushButton(kEnableRatings, Frame2), "cmdEnableRatings");
    cmdSettings = named(new QPushButton(QStringLiteral("Settings..."), Frame2), "cmdSettings");
    advisor->addWidget(icon, 0, 0, Qt::AlignTop);
    advisor->addWidget(text, 0, 1, 1, 2);
    advisor->addWidget(cmdEnableRatings, 1, 1);
    advisor->addWidget(cmdSettings, 1, 2);
    // Both button columns get the same stretch, so extra width is shared equally between them and
    // the icon column keeps its size.
    advisor->setColumnStretch(1, 1);
    advisor->setColumnStretch(2, 1);
    column->addWidget(Frame2);
    column->addStretch(1);
}

// Fills the tree from the policies and opens the start page. Hiding a page leaves out only its
// node: the frame is still built, and its fields are still filled and saved.
void frmOptions::buildTree() {
    tvList->clear();
    auto* root = new QTreeWidgetItem(tvList, {QStringLiteral("Settings")});
    root->setData(0, kTreeRole, QStringLiteral("ROOT"));
    const bool hideGeneral = ParseBool(ReadPolicy(QStringLiteral("HideGeneral")));
    struct Node {
        const char* text;
        const char* hiddenBy; // nullptr: always shown
    };
    // This is the order in the tree, which differs from the order of Frame. That does no harm
    // because pages are found by text, so nodes can be moved here freely as long as their texts
    // stay the same.
    const Node nodes[] = {{"General", "HideGeneral"}, {"Alerts", nullptr},        {"Display", "HideDisplay"},
                          {"Sounds", "HideSound"},    {"Logging", "HideLogging"}, {"Firewall", "HideFirewall"},
                          {"Content", "HideContent"}, {"Other", nullptr}};
    // "Alerts" has no policy that hides it, so there is a start page whatever the policies say:
    // "General" when it is shown, otherwise "Alerts".
    const QString startText = hideGeneral ? QStringLiteral("Alerts") : QStringLiteral("General");
    QTreeWidgetItem* start = nullptr;
    for (const Node& n : nodes) {
        // A null hiddenBy must be caught before it is turned into a policy name, and && does that
        // by stopping early.
        if (n.hiddenBy && ParseBool(ReadPolicy(QLatin1String(n.hiddenBy)))) continue;
        auto* item = new QTreeWidgetItem(root, {QLatin1String(n.text)});
        if (item->text(0) == startText) {
            item->setData(0, kTreeRole, QStringLiteral("AUTO"));
            start = item;
        }
    }
    root->setExpanded(true);

    // Catches selection by keyboard as well as by mouse. It is connected after the nodes are
    // added, so filling the tree opens no page, and the current item can be null when the tree has
    // no current node.
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current) tvList_NodeClick(current);
    });
    // A click on the node that is already current changes no selection, so it needs this second
    // signal. A click on another node can run the handler twice, which gives the same page again.
    connect(tvList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { tvList_NodeClick(item); });
    // The root stays open, so the page nodes stay in reach.
    connect(tvList, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, kTreeRole).toString() == QLatin1String("ROOT")) tvList->expandItem(item);
    });

    if (start) {
        tvList->setCurrentItem(start);
        tvList_NodeClick(start);
    }
}

// Shows the page whose name equals the node's text. Any open picker is closed first without
// applying its colour, since it lies over the page area.
void frmOptions::tvList_NodeClick(QTreeWidgetItem* Node) {
    // setCurrentItem() below sends the signal that leads back here. The flag ends that inner call
    // at once.
    if (!Node || inNodeClick_) return;
    inNodeClick_ = true;
    if (Picker->isVisible()) ClosePicker(false);
    const QString text = Node->text(0);
    // The root has no page, so the visible page stays and currentPageNode_ goes on pointing to its
    // node. For a page node all frames are hidden before the right one is shown.
    if (text != QLatin1String("Settings")) {
        for (QFrame* page : Frame)
            page->hide();
        currentPageNode_ = Node;
    }
    // Stays -1 for "Settings", which is not among the page names. "Alerts" gives 4, the position
    // of its frame.
    int index = -1;
    for (int i = 0; i < PageCount; ++i)
        if (text == QLatin1String(kPageNames[i])) index = i;
    if (index >= 0) {
        Frame[index]->show();
        Frame[index]->raise();
    } else if (currentPageNode_) {
        // The root keeps the page and the selection as they were.
        tvList->setCurrentItem(currentPageNode_);
    }
    inNodeClick_ = false;
}

// --- filling ---

void frmOptions::fillFields() {
    // General. The "SSL" box comes before the port, which then replaces the proposed one.
    const QString policyServer = ReadPolicy(QStringLiteral("ServerName"));
    // A policy value takes the place of the stored one and locks the field. writeSettings()
    // doesn't look at whether a field is enabled, so on OK the policy's text is stored like typed
    // text.
    if (!policyServer.isEmpty()) {
        txtServer->setText(policyServer);
        txtServer->setEnabled(false);
    } else {
        txtServer->setText(dialogSetting(kGeneral, "ServerName"));
    }
    const QString policySsl = ReadPolicy(QStringLiteral("SSL"));
    if (!policySsl.isEmpty()) {
        // A policy that can't be read as a number counts as 0 and clears the box; 1 ticks it and 2
        // greys it. The box is locked in each case.
        setBoxValue(chkSSL, SettingNumber(policySsl).value_or(0));
        chkSSL->setEnabled(false);
    } else {
        chkSSL->setChecked(dialogTruth(kGeneral, "SSL"));
    }
    // With SSL stored as on and a port of 7000, ticking the box has just put 994 in this field.
    // Setting the port now brings 7000 back.
    const QString policyPort = ReadPolicy(QStringLiteral("Port"));
    if (!policyPort.isEmpty()) {
        txtPort->setText(policyPort);
        txtPort->setEnabled(false);
    } else {
        txtPort->setText(dialogSetting(kGeneral, "Port"));
    }
    if (ParseBool(ReadPolicy(QStringLiteral("NTLogonNick")))) {
        // Under this policy the nickname comes from MakeDefaultName() and the stored nickname is
        // not read.
        txtNickname->setText(MakeDefaultName(true));
        txtNickname->setEnabled(false);
    } else {
        txtNickname->setText(dialogSetting(kGeneral, "Nickname"));
    }
    txtOperID->setText(dialogSetting(kGeneral, "UserID"));
    txtPassword->setText(dialogSetting(kGeneral, "Password"));
    const QString policyPackage = ReadPolicy(QStringLiteral("SecurityPackage"));
    if (!policyPackage.isEmpty()) {
        // A number outside the list, or a text that is no number, leaves the list without a
        // selection, and it is locked all the same.
        setListIndex(cboSecurityPackage, SettingNumber(policyPackage));
        cboSecurityPackage->setEnabled(false);
    } else {
        setListIndex(cboSecurityPackage, SettingWholeNumber(dialogSetting(kGeneral, "SecurityPackage")));
    }
    const QString policyIdent = ReadPolicy(QStringLiteral("IdentdServer"));
    if (!policyIdent.isEmpty()) {
        setBoxValue(chkIdentd, SettingNumber(policyIdent).value_or(0));
        chkIdentd->setEnabled(false);
    } else {
        chkIdentd->setChecked(dialogTruth(kGeneral, "IdentdServer"));
    }

    // Firewall. The protocol comes before the proxy port, which then replaces the proposed one.
    chkFirewall->setChecked(dialogTruth(kFirewall, "Firewall"));
    // The numbers don't follow the order of the buttons: 2 is Socks4, 3 is Socks5 and 1 is the
    // proxy. writeSettings() uses the same mapping. For any other text Socks4 stays checked, as
    // buildFirewall() left it.
    const QString type = dialogSetting(kFirewall, "Type");
    if (type == QLatin1String("2"))
        Option1->setChecked(true);
    else if (type == QLatin1String("3"))
        Option2->setChecked(true);
    else if (type == QLatin1String("1"))
        Option3->setChecked(true);
    txtHostname->setText(dialogSetting(kFirewall, "HostName"));
    txtUserID->setText(dialogSetting(kFirewall, "UserID"));
    txtFirepass->setText(dialogSetting(kFirewall, "Password"));
    // For type "1" and port 3128, checking the proxy button has just proposed 80, and this puts
    // 3128 in its place.
    txtFireport->setText(dialogSetting(kFirewall, "Port"));

    // Display.
    setListIndex(cboTextSize, SettingWholeNumber(dialogSetting(kDisplay, "FontSize")));
    chkDisableMsgFormat->setChecked(dialogTruth(kDisplay, "DisableFormat"));
    chkDisableURLs->setChecked(dialogTruth(kDisplay, "DisableURLs"));
    // When no usable colour is stored, the sample starts from the skin colour in use, so pressing
    // OK without choosing a colour keeps that colour.
    setSampleColor(int32_t(SettingNumber(dialogSetting(kDisplay, "ColorTheme")).value_or(State().SkinColor)));
    setListIndex(cboNotice, SettingWholeNumber(dialogSetting(kDisplay, "Notices")));
    // Upper case lets the words match however they were written. Both word and number forms are
    // read, so "True" and "-1" both select the first style; writeSettings() writes only the
    // numbers.
    const QString format = dialogSetting(kDisplay, "MessageFormat").toUpper();
    if (format == QLatin1String("TRUE") || format == QLatin1String("-1"))
        optSay1->setChecked(true);
    else if (format == QLatin1String("FALSE") || format == QLatin1String("0"))
        optSay2->setChecked(true);
    else if (format == QLatin1String("1"))
        optSay3->setChecked(true);
    chkGestIcons->setChecked(dialogTruth(kDisplay, "GestIcons"));
    chkOnTop->setChecked(dialogTruth(kDisplay, "AlwaysOnTop"));

    // Sounds.
    chkRequests->setChecked(dialogTruth(kSound, "SoundRequests"));
    chkSounds->setChecked(dialogTruth(kSound, "SoundEffects"));
    const auto effects = soundEffectKeys();
    // Bounded by both sizes, since the table of effects and effectFiles_ are separate and neither
    // loop end alone protects the other.
    for (size_t i = 0; i < effects.size() && i < effectFiles_.size(); ++i)
        effectFiles_[i] = dialogSetting(kSound, effects[i].key);
    txtMusicFolder->setText(dialogSetting(kSound, "MusicPath"));
    chkPushToTalk->setChecked(dialogTruth(kSound, "PushToTalk"));
    const QString hotKey = dialogSetting(kSound, "PushToTalkHotKey");
    // The key is stored as two list indexes joined by "&". "3&13" selects "Left Alt" and "Tab".
    // Without the "&" the whole text is taken as the first index and the second list gets no
    // selection.
    const qsizetype amp = hotKey.indexOf(u'&');
    setListIndex(cboFirst, SettingNumber(amp < 0 ? hotKey : hotKey.left(amp)));
    setListIndex(cboSecond, amp < 0 ? std::optional<int>() : SettingNumber(hotKey.mid(amp + 1)));

    // Alerts.
    chkShowAlerts->setChecked(dialogTruth(kDisplay, "ShowAlerts"));
    chkKeepOpen->setChecked(dialogTruth(kDisplay, "KeepOpen"));
    chkFlash->setChecked(dialogTruth(kDisplay, "Flash"));
    chkJoin->setChecked(dialogTruth(kDisplay, "NotifyJoin"));
    chkPart->setChecked(dialogTruth(kDisplay, "NotifyPart"));
    chkMode->setChecked(dialogTruth(kDisplay, "NotifyMode"));
    chkNick->setChecked(dialogTruth(kDisplay, "NotifyNick"));
    txtAutoJoin->setText(dialogSetting(kGeneral, "AutoJoin"));
    txtWatch->setText(dialogSetting(kGeneral, "ChannelWatch"));

    // Logging.
    chkLogChannel->setChecked(dialogTruth(kLogging, "LogChannel"));
    chkLogPrivate->setChecked(dialogTruth(kLogging, "LogPrivate"));
    chkLogStatus->setChecked(dialogTruth(kLogging, "LogStatus"));
    txtLogFolder->setText(dialogSetting(kLogging, "LogPath"));
    chkStripColor->setChecked(dialogTruth(kLogging, "StripFormatting"));

    // Other.
    chkTabMessages->setChecked(dialogTruth(kGeneral, "TabMessages"));
    chkTimeStamp->setChecked(dialogTruth(kDisplay, "TimeStamp"));
    chkBoxClear->setChecked(dialogTruth(kGeneral, "ClearMessageBoxes"));
    chkTyping->setChecked(dialogTruth(kGeneral, "Typing"));
    // One number holds both the switch and the minutes. 10 ticks the box and shows 10; 0, a
    // negative or an unreadable value clears the box.
    const int idle = SettingNumber(dialogSetting(kDisplay, "IdleMembers")).value_or(0);
    chkIdleMembers->setChecked(idle > 0);
    // With the setting off, 5 is only a proposal in the field. It is not saved unless the user
    // ticks the box.
    txtIdleMembers->setText(idle > 0 ? idle : 5);
    // Seconds are shown as minutes; the field rounds a half to the even neighbour.
    const int away = SettingNumber(dialogSetting(kGeneral, "AutoAway")).value_or(0);
    chkAutoAway->setChecked(away > 0);
    // The division is done in floating point, so a part of a minute reaches the field instead of
    // being cut off here. 300 seconds are shown as 5, and writeSettings() turns that back into
    // 300.
    txtAutoAway->setText(away / 60.0);
    const int dcc = SettingNumber(dialogSetting(kGeneral, "DCCPort")).value_or(0);
    chkDCC->setChecked(dcc > 0);
    // 1240 is proposed in the same way while no port is bound. writeSettings() stores "0" as long
    // as the box is clear.
    txtDCC->setText(dcc > 0 ? dcc : 1240);
    txtBlock->setText(dialogSetting(kGeneral, "BlockTypes"));

    // Content.
    chkOnlyFromBuddy->setChecked(dialogTruth(kGeneral, "OnlyFromBuddy"));
    chkFilter->setChecked(dialogTruth(kGeneral, "Filter"));
}

// Returns an empty string for an index outside the list, so a caller may pass the -1 of a list
// without a selection.
QString frmOptions::EffectFile(int index) const {
    return index >= 0 && index < int(effectFiles_.size()) ? effectFiles_[index] : QString();
}

// --- OK, Cancel and the unload ---

void frmOptions::accept() {
    // While the picker shows, the OK button reads "Pick" and means only the colour. It applies the
    // colour and returns, and the settings are not written until OK is pressed again.
    if (Picker->isVisible()) {
        ClosePicker(true);
        return;
    }
    // The ident server restarts only for a configured server; a first run leaves it as started.
    if (!ReadSetting(kGeneral, QStringLiteral("ServerName"), QString()).isEmpty()) {
        // There may be no main window or no ident server; the rest of the saving goes on without
        // them.
        if (frmMain* main = MainForm()) {
            if (IdentServer* ident = main->IdentSrv) {
                // The server stops listening before its port is set, then starts again only if the
                // box is ticked. 113 is the standard port of the ident service.
                ident->setListening(false);
                ident->setLocalPort(113);
                ident->setListening(ticked(chkIdentd));
            }
        }
    }
    // Has to come before the next check, which asks again for the server name and so sees one
    // typed just now. The check for the ident server ran earlier and saw the old value.
    writeSettings();
    if (!CancelToEnd && !ReadSetting(kGeneral, QStringLiteral("ServerName"), QString()).isEmpty()) sendNicknameChange();
    // Must be written before QDialog::accept(), because closing runs unload(), which reads the
    // colour back from the settings. Written later, the skin would return to the old colour.
    WriteSetting(kDisplay, QStringLiteral("ColorTheme"), QString::number(sampleColor_));
    SaveSettingsForUser();
    // Loads the settings just written into the running program. The flag was taken when the dialog
    // was made, because by now the settings hold values that were not there at first.
    if (!firstRunAtLoad_) LoadSettings();
    // Ends in done(), so unload() runs before the dialog closes.
    QDialog::accept();
}

// Writes the widgets back under the keys that fillFields() read. A new setting needs an entry in
// both methods, with the same text form.
void frmOptions::writeSettings() {
    auto put = [](const QString& section, const char* key, const QString& text) {
        WriteSetting(section, QLatin1String(key), text);
    };
    // The section is held by reference. That is sound because each entry names one of the
    // constants at the top of the file, which outlive this table.
    const struct {
        QCheckBox* box;
        const QString& section;
        const char* key;
    } boxes[] = {
        {chkJoin, kDisplay, "NotifyJoin"},
        {chkPart, kDisplay, "NotifyPart"},
        {chkMode, kDisplay, "NotifyMode"},
        {chkNick, kDisplay, "NotifyNick"},
        {chkGestIcons, kDisplay, "GestIcons"},
        {chkOnTop, kDisplay, "AlwaysOnTop"},
        {chkShowAlerts, kDisplay, "ShowAlerts"},
        {chkKeepOpen, kDisplay, "KeepOpen"},
        {chkFlash, kDisplay, "Flash"},
        {chkTimeStamp, kDisplay, "TimeStamp"},
        {chkDisableMsgFormat, kDisplay, "DisableFormat"},
        {chkDisableURLs, kDisplay, "DisableURLs"},
        {chkSounds, kSound, "SoundEffects"},
        {chkRequests, kSound, "SoundRequests"},
        {chkPushToTalk, kSound, "PushToTalk"},
        {chkOnlyFromBuddy, kGeneral, "OnlyFromBuddy"},
        {chkSSL, kGeneral, "SSL"},
        {chkFilter, kGeneral, "Filter"},
        {chkTabMessages, kGeneral, "TabMessages"},
        {chkTyping, kGeneral, "Typing"},
        {chkBoxClear, kGeneral, "ClearMessageBoxes"},
        {chkIdentd, kGeneral, "IdentdServer"},
        {chkLogChannel, kLogging, "LogChannel"},
        {chkLogPrivate, kLogging, "LogPrivate"},
        {chkLogStatus, kLogging, "LogStatus"},
        {chkStripColor, kLogging, "StripFormatting"},
        {chkFirewall, kFirewall, "Firewall"},
    };
    for (const auto& b : boxes) {
        // A box that a policy greyed shows the policy, not a choice: the user's own value stays.
        if (b.box->checkState() == Qt::PartiallyChecked) continue;
        put(b.section, b.key, boxText(b.box));
    }

    // A list without a selection stores "-1". When loaded again that gives no selection, so the
    // state survives the round trip.
    put(kDisplay, "FontSize", QString::number(cboTextSize->currentIndex()));
    put(kDisplay, "Notices", QString::number(cboNotice->currentIndex()));
    put(kGeneral, "SecurityPackage", QString::number(cboSecurityPackage->currentIndex()));

    // The ports go through numberText(), so a text that is no number is stored as "0" and not as
    // typed.
    put(kGeneral, "Port", numberText(txtPort));
    put(kFirewall, "Port", numberText(txtFireport));

    put(kGeneral, "ServerName", txtServer->text());
    put(kGeneral, "UserID", txtOperID->text());
    put(kGeneral, "Nickname", txtNickname->text());
    put(kGeneral, "Password", txtPassword->text());
    put(kGeneral, "BlockTypes", txtBlock->text());
    put(kGeneral, "AutoJoin", txtAutoJoin->text());
    put(kGeneral, "ChannelWatch", txtWatch->text());
    put(kSound, "MusicPath", txtMusicFolder->text());
    put(kLogging, "LogPath", txtLogFolder->text());
    put(kFirewall, "HostName", txtHostname->text());
    put(kFirewall, "UserID", txtUserID->text());
    put(kFirewall, "Password", txtFirepass->text());

    // The counterpart of the reading in fillFields(). If no button is checked, nothing is written
    // and an unknown stored value stays.
    if (optSay1->isChecked())
        put(kDisplay, "MessageFormat", QStringLiteral("-1"));
    else if (optSay2->isChecked())
        put(kDisplay, "MessageFormat", QStringLiteral("0"));
    else if (optSay3->isChecked())
        put(kDisplay, "MessageFormat", QStringLiteral("1"));

    // The dialog has no field for the font. This writes the stored name back, or "Arial" if there
    // is none, so that the key exists after OK.
    put(kDisplay, "FontName", ReadSetting(kDisplay, QStringLiteral("FontName"), QStringLiteral("Arial")));
    put(kGeneral, "DCCPort", ticked(chkDCC) ? numberText(txtDCC) : QStringLiteral("0"));
    // Joins the two list indexes in the form that fillFields() splits, for example "3&13". Lists
    // without a selection give "-1&-1", which loads again as no selection.
    put(kSound, "PushToTalkHotKey",
        QString::number(cboFirst->currentIndex()) + u'&' + QString::number(cboSecond->currentIndex()));
    // Effects chosen or cleared in the dialog have lived only in effectFiles_ until now. A cleared
    // one is stored as an empty text.
    const auto effects = soundEffectKeys();
    for (size_t i = 0; i < effects.size() && i < effectFiles_.size(); ++i)
        put(kSound, effects[i].key, effectFiles_[i]);
    const int idle = fieldNumber(txtIdleMembers);
    // "0" stands for off, so a ticked box with 0 or a negative number of minutes is stored as off
    // and loads again with the box clear.
    put(kDisplay, "IdleMembers", ticked(chkIdleMembers) && idle > 0 ? QString::number(idle) : QStringLiteral("0"));
    // Minutes become seconds, so 5 is stored as "300". The widening to 64 bits comes before the
    // multiplication, since 40,000,000 minutes would already give more seconds than an int can
    // hold.
    put(kGeneral, "AutoAway",
        ticked(chkAutoAway) ? QString::number(qint64(fieldNumber(txtAutoAway)) * 60) : QStringLiteral("0"));
    // Must stay in step with fillFields(): Socks4 is "2", Socks5 is "3" and the proxy is "1".
    if (Option1->isChecked())
        put(kFirewall, "Type", QStringLiteral("2"));
    else if (Option2->isChecked())
        put(kFirewall, "Type", QStringLiteral("3"));
    else if (Option3->isChecked())
        put(kFirewall, "Type", QStringLiteral("1"));

    // Only the last level of the log folder is made; an existing folder or a failure is no matter.
    const QString logPath = ReadCatalogSetting(kLogging, QStringLiteral("LogPath"));
    // The path is read back from the settings, so it has to follow the writing of "LogPath" above.
    // For "Logs/Chat" the folder "Chat" is made only if "Logs" already exists.
    if (!logPath.isEmpty()) QDir().mkdir(logPath);
}

// Sends the nickname to the server only when it differs from the one in use. The comparison is
// made in the encoded form, marker included, because that is the form sent.
void frmOptions::sendNicknameChange() {
    const QString typed = txtNickname->text();
    QByteArray wire = EncodeIrcxName(typed);
    // A nickname that needed escaping is marked as such.
    if (QString::fromLatin1(wire) != typed) wire.prepend('\'');
    IRCChat* chat = services::frmMain().IRCChat();
    if (!chat) return;
    // "guest" in any mixture of upper and lower case is not sent. The test uses the typed text,
    // before any encoding.
    if (wire != chat->MyNickname() && typed.toUpper() != QLatin1String("GUEST")) chat->Send("NICK " + wire);
}

void frmOptions::reject() {
    // The first Cancel, or Escape, closes only the picker and leaves the program's skin colour
    // alone. A second one is needed to close the dialog.
    if (Picker->isVisible()) {
        ClosePicker(false);
        return;
    }
    // Copied before the dialog closes, so the decision below rests on the value from before and
    // doesn't touch the member afterwards.
    const bool endProgram = CancelToEnd;
    QDialog::reject();
    if (endProgram) {
        // The dialog is closed first and the program is ended through the main window's timer, not
        // from inside this call.
        if (frmMain* main = MainForm()) main->StartEndTimer();
    }
}

// QDialog's handler calls reject(), which returns early while the picker is visible and would
// leave the dialog open. The picker is therefore closed before the base class gets the event.
void frmOptions::closeEvent(QCloseEvent* event) {
    // The close box is Cancel, whatever the picker shows.
    if (Picker->isVisible()) ClosePicker(false);
    QDialog::closeEvent(event);
}

// Runs the closing work once, although both done() and the destructor call it. Without the flag,
// the destruction of an old dialog could clear OptionsOpenFlag while a newer one is open.
void frmOptions::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    // A colour that was only previewed goes.
    ProgramState& st = State();
    // After OK the settings already hold the new colour and after Cancel the old one, so the same
    // line serves both. If nothing usable is stored, the colour in use stays.
    st.SkinColor =
        int32_t(SettingNumber(ReadSetting(kDisplay, QStringLiteral("ColorTheme"), QString::number(st.SkinColor)))
                    .value_or(st.SkinColor));
    st.OptionsOpenFlag = false;
}

// QDialog's accept() and reject() both pass through here. unload() goes first, so code that reacts
// to the dialog's closing already finds the flag cleared and the colour settled.
void frmOptions::done(int r) {
    unload();
    QDialog::done(r);
}

// --- reset window positions ---

void frmOptions::cmdReset_Click() {
    // Does nothing until a server name has been stored; a name only typed in the dialog doesn't
    // count.
    if (ReadSetting(kGeneral, QStringLiteral("ServerName"), QString()).isEmpty()) return;
    DeleteSettingsSection(QStringLiteral("Settings"));
    frmMain* main = MainForm();
    if (main) {
        const frmMain::Twips t = main->windowTwips();
        // A main window without a screen falls back to the primary one, and if there is none
        // either, the window isn't moved.
        QScreen* s = main->screen() ? main->screen() : QApplication::primaryScreen();
        if (s) {
            // The screen is converted to twips because the window's size and the margins are in
            // twips. They are converted back to pixels only for the move.
            const int screenWidth = main->PixelsToTwips(s->geometry().width());
            const int screenHeight = main->PixelsToTwips(s->geometry().height());
            // Leaves 500 twips free to the right of the window and 800 below it. On a screen 28800
            // twips wide, a window of 12000 starts at 16300 and ends at 28300.
            main->move(main->TwipsToPixels(screenWidth - (t.Width + 500)),
                       main->TwipsToPixels(screenHeight - (t.Height + 800)));
        }
    }
    if (frmStatus* status = StatusForm()) status->move(px(120), px(120));
    // The cascade goes on from the status window at 120: the first channel window is placed at
    // 480, the next at 840, then 1200.
    int p = 120 + 360;
    // The slots are counted from 1 to Count, not from 0.
    for (int n = 1; n <= ChannelSlotTable::Count; ++n) {
        // Read anew each time: bringing a window to the front may run other handlers.
        const ChannelSlot* slot = State().ChannelSlots.Slot(n);
        if (!slot || !slot->InUse) continue;
        // The slot's window need not be a QWidget, so the cast can give null. window() then finds
        // the top-level window, which is the one that can be moved on the screen.
        auto* channel = dynamic_cast<QWidget*>(slot->Window.get());
        QWidget* window = channel ? channel->window() : nullptr;
        // Skipped windows don't use up a step, since p grows only after a window was placed, and
        // the cascade has no gaps.
        if (!window || window->isMinimized() || window->isMaximized()) continue;
        window->move(px(p), px(p));
        window->raise();
        p += 360;
    }
    // The contact list receives the next free position, so its windows continue the same cascade
    // after the channels.
    if (main && main->BuddyList) main->BuddyList->ResetWindows(p);
}

// --- the skin colour ---

void frmOptions::setSampleColor(int32_t color) {
    sampleColor_ = color;
    paint(picColor, ToQColor(color));
}

void frmOptions::cmdChangeColor_Click() {
    // The picker is prepared before it is shown, then raised, because tvList_NodeClick() raises
    // pages and would otherwise leave them on top of it.
    Picker->Start();
    Picker->show();
    Picker->raise();
    // The caption tells the user what OK now does. accept() decides by the picker's visibility and
    // not by this text, and ClosePicker() restores it.
    cmdOk->setText(QStringLiteral("&Pick"));
}

// Changes only the sample. The dialog takes the colour as its skin when ClosePicker(true) runs.
void frmOptions::Picker_ColorSelected(int32_t Color) {
    setSampleColor(Color);
}

void frmOptions::CmdOSDefault_Click() {
    // The constant itself is kept and stored, not the colour it stands for at the moment;
    // ToQColor() turns it into a real colour for painting.
    setSampleColor(SystemButtonFace);
    // Applies the colour at once. It works whether or not the picker is open, since hiding a
    // hidden widget changes nothing.
    ClosePicker(true);
}

// With true the sample becomes the program's skin and the dialog is repainted. This writes no
// setting, so a later Cancel lets unload() bring back the stored colour.
void frmOptions::ClosePicker(bool UseSelection) {
    if (UseSelection) {
        State().SkinColor = sampleColor_;
        UpdateColor();
    }
    cmdOk->setText(QStringLiteral("&OK"));
    Picker->hide();
}

// Repaints the dialog from State().SkinColor. The order matters: the general colour goes on first
// and the exceptions after it.
void frmOptions::UpdateColor() {
    const QColor skin = ToQColor(State().SkinColor);
    paint(this, skin);
    for (QFrame* page : Frame)
        paint(page, skin);
    paint(MainCat, skin);
    for (QWidget* w : std::initializer_list<QWidget*>{FrameProtocol, fraSounds, FrameNotify, FrameFormat, Frame1,
                                                      Frame2, optSay1, optSay2, optSay3, Option1, Option2, Option3})
        paint(w, skin);
    // The search goes through all levels, so boxes inside group boxes are found, and a check box
    // added to a page later is painted without being listed here.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        paint(box, skin);
    // These two keep the system's colour.
    const QColor system = QApplication::palette().color(QPalette::Window);
    // Has to follow the loop above, which has just given these two boxes the skin colour.
    paint(chkDCC, system);
    paint(chkPushToTalk, system);
    paint(picColor, ToQColor(sampleColor_));
    // The picker has its own background setting and is given the stored colour number, not a
    // converted colour.
    Picker->SetBackColor(State().SkinColor);
}

// --- sound effects ---

void frmOptions::cboEvent_Click() {
    // A list without a selection gives -1, for which EffectFile() returns an empty text, so the
    // label then says "None".
    const QString file = EffectFile(cboEvent->currentIndex());
    lblSoundSet->setText(file.isEmpty() ? QStringLiteral("None") : file);
}

void frmOptions::cmdSet_Click() {
    // Taken before the modal dialog runs, so the chosen file goes to the event that was selected
    // when the button was pressed.
    const int index = cboEvent->currentIndex();
    {
        // The inner block destroys the sound window before its result is read from the program
        // state below.
        frmSounds sounds(this);
        // Effect sounds carry no message.
        sounds.txtMessage->setEnabled(false);
        sounds.Label1->setEnabled(false);
        // The second folder is the text in the field as it stands, so a folder that was just typed
        // is used before it has been saved.
        sounds.RefreshData(AddTrailingBackslash(ProgramFolder()) + QStringLiteral("Music/"), txtMusicFolder->text());
        platform::ExecModal(&sounds);
    }
    const QString chosen = State().ChosenSoundFile;
    // An empty choice leaves the effect's present file alone. Removing a file is the job of
    // cmdClear_Click().
    if (chosen.isEmpty() || index < 0 || index >= int(effectFiles_.size())) return;
    lblSoundSet->setText(chosen);
    // Kept only in memory. writeSettings() stores it on OK, and Cancel drops it together with the
    // dialog.
    effectFiles_[index] = chosen;
}

void frmOptions::cmdClear_Click() {
    lblSoundSet->setText(QStringLiteral("None"));
    // With no event selected the label is still reset, but no file is cleared.
    const int index = cboEvent->currentIndex();
    if (index >= 0 && index < int(effectFiles_.size())) effectFiles_[index].clear();
}

// --- folders ---

void frmOptions::cmdSetFolder_Click(int Index) {
    // The number picks the field and the prompt, and without this check any number other than 0
    // would mean the log folder.
    if (Index < 0 || Index > 1) return;
    QLineEdit* field = Index == 0 ? txtMusicFolder : txtLogFolder;
    const QString prompt = Index == 0 ? QStringLiteral("Please browse and select your music folder.")
                                      : QStringLiteral("Please browse and select your log folder.");
    // An empty field starts in the home folder.
    const QString start = field->text().isEmpty() ? QDir::homePath() : field->text();
    const QString chosen = BrowseForFolder(this, prompt, start);
    // An empty result leaves the field unchanged. A chosen folder only goes into the field and is
    // stored on OK.
    if (!chosen.isEmpty()) field->setText(chosen);
}

// --- content advisor ---

void frmOptions::RefreshContentButton() {
    // Asks the ratings service each time and keeps no copy of the state in the dialog.
    cmdEnableRatings->setText(services::options().RatingsEnabled() ? kDisableRatings : kEnableRatings);
}

void frmOptions::cmdEnableRatings_Click() {
    // The caption decides the action below, so it is brought up to date first. If the ratings were
    // changed elsewhere while the dialog was open, the old caption would lead to the wrong call.
    RefreshContentButton();
    if (cmdEnableRatings->text() == kEnableRatings)
        services::options().EnableRatings(this);
    else
        services::options().DisableRatings(this);
    // Asks again instead of assuming success, so the caption shows the state the call really left
    // behind.
    RefreshContentButton();
}

void frmOptions::cmdSettings_Click() {
    services::options().ShowRatingsSettings(this);
}
