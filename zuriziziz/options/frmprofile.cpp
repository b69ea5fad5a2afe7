/*
 * Shows and edits one user's profile in a dialog backed by the "Profile" settings section. The
 * constructor builds the controls and fills them from the stored values; accept writes them all
 * back and then saves the settings, while Cancel leaves the stored profile as it was. Comments may
 * span lines but are stored as one line, so they pass through a pair of conversion functions on
 * the way in and out. ShowProfileDialog is the way in, and keeps a single dialog open at a time.
 */
#include "zuriziziz/options/frmprofile.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zz;

namespace {

// The combo puts a blank entry first, so entry n here is combo index n + 1. The profile keeps the
// name and not the index, so entries can be reordered freely; a renamed entry, however, no longer
// matches profiles that hold the old spelling. Names are read as Latin-1.
const char* const countries[] = {
    "Afghanistan",
    "Albania",
    "Algeria",
    "American Samoa",
    "Andorra",
    "Angola",
    "Anguilla",
    "Antarctica",
    "Antigua And Barbuda",
    "Argentina",
    "Armenia",
    "Aruba",
    "Australia",
    "Austria",
    "Azerbaijan",
    "Bahamas",
    "Bahrain",
    "Bangladesh",
    "Barbados",
    "Belarus",
    "Belgium",
    "Belize",
    "Benin",
    "Bermuda",
    "Bhutan",
    "Bolivia",
    "Bosnia And Herzegowina",
    "Botswana",
    "Bouvet Island",
    "Brazil",
    "British Indian Ocean Territory",
    "Brunei Darussalam",
    "Bulgaria",
    "Burkina Faso",
    "Burundi",
    "Cambodia",
    "Cameroon",
    "Canada",
    "Cape Verde",
    "Cayman Islands",
    "Central African Republic",
    "Chad",
    "Chile",
    "China",
    "Christmas Island",
    "Cocos (Keeling) Islands",
    "Colombia",
    "Comoros",
    "Congo",
    "Cook Islands",
    "Costa Rica",
    "Cote D'Ivoire",
    "Croatia (Local Name: Hrvatska)",
    "Cuba",
    "Cyprus",
    "Czech Republic",
    "Denmark",
    "Djibouti",
    "Dominica",
    "Dominican Republic",
    "East Timor",
    "Ecuador",
    "Egypt",
    "El Salvador",
    "Equatorial Guinea",
    "Eritrea",
    "Estonia",
    "Ethiopia",
    "Falkland Islands (Malvinas)",
    "Faroe Islands",
    "Fiji",
    "Finland",
    "France",
    "French Guiana",
    "French Polynesia",
    "French Southern Territories",
    "Gabon",
    "Gambia",
    "Georgia",
    "Germany",
    "Ghana",
    "Gibraltar",
    "Great Britain",
    "Greece",
    "Greenland",
    "Grenada",
    "Guadeloupe",
    "Guam",
    "Guatemala",
    "Guinea",
    "Guinea-Bissau",
    "Guyana",
    "Haiti",
    "Heard And Mcdonald Islands",
    "Holy See (Vatican City State)",
    "Honduras",
    "Hong Kong",
    "Hungary",
    "Iceland",
    "India",
    "Indonesia",
    "Iran (Islamic Republic Of)",
    "Iraq",
    "Ireland",
    "Israel",
    "Italy",
    "Jamaica",
    "Japan",
    "Jordan",
    "Kazakhstan",
    "Kenya",
    "Kiribati",
    "Korea, Democratic People's Republic Of",
    "Korea, Republic Of",
    "Kuwait",
    "Kyrgyzstan",
    "Laos, People's Democratic Republic Of",
    "Latvia",
    "Lebanon",
    "Lesotho",
    "Liberia",
    "Libyan Arab Jamahiriya",
    "Liechtenstein",
    "Lithuania",
    "Luxembourg",
    "Macau",
    "Macedonia, The Former Yugoslav Republic Of",
    "Madagascar",
    "Malawi",
    "Malaysia",
    "Maldives",
    "Mali",
    "Malta",
    "Marshall Islands",
    "Martinique",
    "Mauritania",
    "Mauritius",
    "Mayotte",
    "Mexico",
    "Micronesia, Federated States Of",
    "Moldova, Republic Of",
    "Monaco",
    "Mongolia",
    "Montserrat",
    "Morocco",
    "Mozambique",
    "Myanmar",
    "Namibia",
    "Nauru",
    "Nepal",
    "Netherlands",
    "Netherlands Antilles",
    "New Caledonia",
    "New Zealand",
    "Nicaragua",
    "Niger",
    "Nigeria",
    "Niue",
    "Norfolk Island",
    "Northern Mariana Islands",
    "Norway",
    "Oman",
    "Pakistan",
    "Palau",
    "Panama",
    "Papua New Guinea",
    "Paraguay",
    "Peru",
    "Philippines",
    "Pitcairn",
    "Poland",
    "Portugal",
    "Puerto Rico",
    "Qatar",
    "Reunion",
    "Romania",
    "Russian Federation",
    "Rwanda",
    "Saint Kitts And Nevis",
    "Saint Lucia",
    "Saint Vincent And The Grenadines",
    "Samoa",
    "San Marino",
    "Sao Tome And Principe",
    "Saudi Arabia",
    "Senegal",
    "Seychelles",
    "Sierra Leone",
    "Singapore",
    "Slovakia (Slovak Republic)",
    "Slovenia",
    "Solomon Islands",
    "Somalia",
    "South Africa",
    "South Georgia And The South Sandwich Islands",
    "Spain",
    "Sri Lanka",
    "St. Helena",
    "St. Pierre And Miquelon",
    "Sudan",
    "Suriname",
    "Svalbard And Jan Mayen Islands",
    "Swaziland",
    "Sweden",
    "Switzerland",
    "Syrian Arab Republic",
    "Taiwan, Republic of China",
    "Tajikistan",
    "Tanzania, United Republic Of",
    "Thailand",
    "Togo",
    "Tokelau",
    "Tonga",
    "Trinidad And Tobago",
    "Tunisia",
    "Turkey",
    "Turkmenistan",
    "Turks And Caicos Islands",
    "Tuvalu",
    "Uganda",
    "Ukraine",
    "United Arab Emirates",
    "United Kingdom",
    "United States",
    "United States Minor Outlying Islands",
    "Uruguay",
    "Uzbekistan",
    "Vanuatu",
    "Venezuela",
    "Viet Nam",
    "Virgin Islands (British)",
    "Virgin Islands (U.S.)",
    "Wallis And Futuna Islands",
    "West Indies",
    "Western Sahara",
    "Yemen",
    "Yugoslavia",
    "Zaire",
    "Zambia",
    "Zimbabwe",
};

// Keys are plain literals that the compiler can't check: the constructor's stored() calls and
// accept's store() calls must spell them alike, or a field is saved under one key and loaded from
// another.
QString stored(const char* key) {
    return ReadSetting(QStringLiteral("Profile"), QLatin1String(key), QString());
}

// An empty value is written too, which is how a field the user has emptied replaces its old
// content.
void store(const char* key, const QString& value) {
    WriteSetting(QStringLiteral("Profile"), QLatin1String(key), value);
}

} // namespace

// Flattens the comments to one line, with " - " standing for a line break. "a - b" followed by a
// line "c" becomes "a ~ b - c". An empty line survives as two separators in a row, each with its
// own spaces.
QString frmProfile::CommentsToStored(const QString& shown) {
    QString text = shown;
    // Dashes the user typed must be changed before the join, or they couldn't be told from the
    // separators it adds.
    text.replace(QStringLiteral(" - "), QStringLiteral(" ~ "));
    QStringList lines = text.split(u'\n');
    // The last line is left out because no line break follows it: a carriage return there isn't
    // half of a CR LF pair.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].endsWith(u'\r')) lines[i].chop(1);
    return lines.join(QStringLiteral(" - "));
}

// Reverses CommentsToStored: "a ~ b - c" gives "a - b" and, on the next line, "c".
QString frmProfile::CommentsFromStored(const QString& text) {
    QString shown = text;
    // Separators turn into line breaks first. In the other order the dashes restored from " ~ "
    // would be split into lines as well.
    shown.replace(QStringLiteral(" - "), QStringLiteral("\n"));
    shown.replace(QStringLiteral(" ~ "), QStringLiteral(" - "));
    return shown;
}

frmProfile::frmProfile(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProfile"));
    setWindowTitle(QStringLiteral("My Profile"));
    // The flags are given in full and replace the defaults, so the title bar gets a close button
    // but no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The skin colour is read once, here; a dialog already open doesn't follow a later change.
    pal.setColor(QPalette::Window, ToQColor(State().SkinColor));
    setPalette(pal);

    // A limit of 0 keeps QLineEdit's own maximum. The limit also cuts text set by code, so a
    // stored age of "1234" loads as "123". The event filter makes Enter in the field act as OK.
    auto line = [this](const char* name, int limit) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (limit > 0) e->setMaxLength(limit);
        e->installEventFilter(this);
        return e;
    };
    txtFullName = line("txtFullName", 0);
    txtAge = line("txtAge", 3);
    txtEMail = line("txtEMail", 100);
    txtWebSite = line("txtWebSite", 100);
    cboGender = new QComboBox(this);
    cboGender->setObjectName(QStringLiteral("cboGender"));
    cboGender->addItems({QStringLiteral(" "), QStringLiteral("Male"), QStringLiteral("Female")});
    cboGender->installEventFilter(this);
    cboCountry = new QComboBox(this);
    cboCountry->setObjectName(QStringLiteral("cboCountry"));
    // The blank entry at index 0 means no country chosen; accept stores it as an empty string.
    cboCountry->addItem(QStringLiteral(" "));
    for (const char* c : countries)
        cboCountry->addItem(QString::fromLatin1(c));
    cboCountry->installEventFilter(this);
    txtComments = new QPlainTextEdit(this);
    txtComments->setObjectName(QStringLiteral("txtComments"));
    // Tab moves to the next control instead of being typed into the comments.
    txtComments->setTabChangesFocus(true);
    // QPlainTextEdit has no maximum length, so the limit is kept by trimming after each change. It
    // counts the text as shown; the stored form can be longer, since a line break takes three
    // characters there. Being connected before the load, it trims stored comments too.
    connect(txtComments, &QPlainTextEdit::textChanged, txtComments, [this] {
        const QString t = txtComments->toPlainText();
        if (t.size() > 255) {
            // This raises textChanged again, but the nested call finds 255 characters and stops.
            // Replacing the text also sends the cursor to the start, hence the move to the end.
            txtComments->setPlainText(t.left(255));
            txtComments->moveCursor(QTextCursor::End);
        }
    });
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Neither button is an automatic default, so Enter doesn't press one through QDialog; the
    // event filter handles it instead.
    cmdOK->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmProfile::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("Full Name:"), txtFullName);
    form->addRow(QStringLiteral("Age:"), txtAge);
    form->addRow(QStringLiteral("Email Address:"), txtEMail);
    form->addRow(QStringLiteral("Gender:"), cboGender);
    form->addRow(QStringLiteral("Web Page:"), txtWebSite);
    form->addRow(QStringLiteral("Location:"), cboCountry);
    form->addRow(QStringLiteral("Comments:"), txtComments);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    // Passing the dialog installs this as its layout. The two inner layouts become its children,
    // and the dialog owns the widgets and deletes them with itself.
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);

    // Load: every field from the stored profile.
    txtFullName->setText(stored("FullName"));
    txtEMail->setText(stored("Email"));
    txtAge->setText(stored("Age"));
    txtWebSite->setText(stored("Website"));
    // Short and long forms are accepted in either case, so "male" selects index 1 and is written
    // back as "M". Other values select the blank entry, and OK then stores an empty string.
    const QString gender = stored("Gender").toUpper();
    if (gender == QLatin1String("M") || gender == QLatin1String("MALE"))
        cboGender->setCurrentIndex(1);
    else if (gender == QLatin1String("F") || gender == QLatin1String("FEMALE"))
        cboGender->setCurrentIndex(2);
    else
        cboGender->setCurrentIndex(0);
    const QString country = stored("Country");
    // A stored name that isn't in the list gives -1, which leaves the combo with nothing selected.
    cboCountry->setCurrentIndex(country.isEmpty() ? 0 : cboCountry->findText(country, Qt::MatchExactly));
    txtComments->setPlainText(CommentsFromStored(stored("Comments")));
}

// Runs for the OK button and, through the event filter, for Enter. The values are stored as typed,
// without checks.
void frmProfile::accept() {
    store("FullName", txtFullName->text());
    store("Email", txtEMail->text());
    store("Age", txtAge->text());
    store("Website", txtWebSite->text());
    const int gender = cboGender->currentIndex();
    store("Gender", gender == 1 ? QStringLiteral("M") : gender == 2 ? QStringLiteral("F") : QString());
    const int country = cboCountry->currentIndex();
    // Covers both the blank entry (0) and no selection (-1), so a country name unknown to the list
    // is cleared by OK.
    store("Country", country <= 0 ? QString() : cboCountry->currentText());
    store("Comments", CommentsToStored(txtComments->toPlainText()));
    // Must follow the stores above, so that the save includes every field, and comes before the
    // dialog closes.
    SaveSettingsForUser();
    QDialog::accept();
}

// Sees only the controls it was installed on: the one-line fields and the two lists. The comments
// box has no filter, which leaves Enter to it.
bool frmProfile::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a one-line field or a list is OK; in the comments it starts a new line.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true consumes the key, so neither the control nor the dialog handles the
            // same press again.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowProfileDialog() {
    // Becomes null by itself when the dialog is destroyed, so nothing has to reset it. While it is
    // set, a further call brings the existing dialog to the front and returns.
    static QPointer<frmProfile> open;
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    // No parent: nothing a server line closes can take it away while it runs.
    QPointer<frmProfile> dialog = new frmProfile;
    // Set before the modal run, because a second call can arrive while that run is still handling
    // events.
    open = dialog;
    platform::ExecModal(dialog);
    // The guarded pointer is checked again because the dialog may have been destroyed during the
    // run. deleteLater leaves the deletion to the event loop, after events in progress have
    // finished with the dialog.
    if (dialog) dialog->deleteLater();
}
