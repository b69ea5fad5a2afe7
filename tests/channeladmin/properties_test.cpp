// The property dialog and the channel properties window with a main window signed on to the
// scripted IRCX server, which keeps the channel's properties: the PROP lines each change sends, the
// list read back after it, the keys through the password prompt, the messages and the rating label.
#include "tests/channeladmin/roomfixture.h"
#include "tests/replies/replyfixture.h"
#include "tests/support/testenv.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/channeladmin/frmproperties.h"
#include "zuriziziz/channeladmin/frmsetprop.h"
#include "zuriziziz/channeladmin/ratinglabel.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/options/frmauth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

using namespace zztest;
using zz::State;

namespace {

// Most of a test's work happens inside onProps, which runs while the properties window is open.
// The end of a property listing opens that window, and the modal hook passes each dialog to the
// handler the test has set for its type.
class PropertiesTest : public IrcxRoomTest {
protected:
    void SetUp() override {
        IrcxRoomTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the lines below would use a session that never came up.
        if (HasFatalFailure()) return;
        // Counts completed listings. change() uses the count to tell that a requested list has
        // come back, not merely that the request was sent.
        QObject::connect(main->IRCChat(), &IRCChat::PropEnd, main.get(), [this](QByteArray&) { ++listEnds; });
        // Stands in for the user at each modal dialog. It can be entered again while it runs: an
        // Edit inside onProps opens frmSetProp, which arrives here before the outer call has
        // returned.
        answerer.onModal([this](QDialog* d) {
            if (auto* p = qobject_cast<frmProperties*>(d)) {
                ++opened;
                if (onProps) onProps(p);
            } else if (auto* s = qobject_cast<frmSetProp*>(d)) {
                if (onSetProp) onSetProp(s);
            } else if (auto* a = qobject_cast<frmAuth*>(d)) {
                if (onAuth) onAuth(a);
            }
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override {
        // A listing that came after the window closed leaves a hidden one: never for the next test.
        delete frmProperties::Current();
        // Both dialogs are deleted before the base class takes down the session they work with.
        delete frmSetProp::Instance();
        IrcxRoomTest::TearDown();
    }
    // Keeps list requests such as "PROP #room *" as well, so expected lists must name them.
    QList<QByteArray> propSince(qsizetype mark) const {
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (l.startsWith("PROP ")) out << l;
        return out;
    }
    // Gives "NAME=value" in display order, so a comparison covers order, masking and missing rows
    // at once.
    static QStringList rows(const frmProperties* p) {
        QStringList out;
        for (int i = 0; i < p->lstProp->topLevelItemCount(); ++i)
            out << p->lstProp->topLevelItem(i)->text(0) + u'=' + p->lstProp->topLevelItem(i)->text(1);
        return out;
    }
    // Null when the name is not listed. Look the row up again after each listing, as the tests do,
    // instead of keeping the pointer across a refill.
    static QTreeWidgetItem* row(const frmProperties* p, const QString& name) {
        for (int i = 0; i < p->lstProp->topLevelItemCount(); ++i)
            if (p->lstProp->topLevelItem(i)->text(0) == name) return p->lstProp->topLevelItem(i);
        return nullptr;
    }
    // Toolbar buttons count from 1. An unknown key also gives false, so a misspelt one would pass
    // an EXPECT_FALSE.
    static bool enabled(const frmProperties* p, const char* key) {
        for (int i = 1; i <= p->Toolbar1->ButtonCount(); ++i)
            if (p->Toolbar1->ButtonKey(i) == QLatin1String(key)) return p->Toolbar1->ButtonEnabled(i);
        return false;
    }
    // Runs an action in the open window; waits for the lines and, when a list request is among them,
    // for the list read back.
    void change(const std::function<void()>& action, const QList<QByteArray>& lines) {
        // Both marks are taken before the action, since a dialog opened by it may send its lines
        // before action() returns.
        const qsizetype mark = server.received(0).size();
        const int ends = listEnds;
        action();
        const bool reads = lines.contains("PROP #room *");
        // The server has the request before the program has the answer. Waiting for the lines
        // alone would let a test read the rows from before the refill.
        EXPECT_TRUE(waitFor([&] { return propSince(mark) == lines && (!reads || listEnds > ends); }))
            << propSince(mark).join('|').constData();
    }
    // Returns after onProps has finished, because the handler runs inside the wait. It expects
    // opened to be 0 at the start.
    void open() {
        main->IRCChat()->Send("PROP #room *");
        ASSERT_TRUE(waitFor([&] { return opened == 1; }));
        settle();
    }
    std::function<void(frmProperties*)> onProps;
    std::function<void(frmSetProp*)> onSetProp;
    std::function<void(frmAuth*)> onAuth;
    int opened = 0, listEnds = 0;
};

// The value decides the form. An empty one becomes the property's clearing value: ":" for SUBJECT,
// 0 for LAG, -1 for CLIENTGUID. One with a blank gets a leading colon, which is not doubled if
// already there, and names go out in capitals.
TEST_F(PropertiesTest, ThePropertyDialogSendsOneLineAndReadsTheListBack) {
    struct Case {
        QByteArray channel;
        QString name, value;
        QByteArray line;
    };
    const QList<Case> cases = {
        {"#room", "SUBJECT", "", "PROP #room SUBJECT :"},
        {"#room", "LAG", "", "PROP #room LAG 0"},
        {"#room", "CLIENTGUID", "", "PROP #room CLIENTGUID -1"},
        {"#room", "CLIENT", "hello world", "PROP #room CLIENT :hello world"},
        {"#room", "CLIENT", ":already colon", "PROP #room CLIENT :already colon"},
        {"#room", "CLIENT", "one", "PROP #room CLIENT one"},
        {"#room", "language", "en", "PROP #room LANGUAGE en"},
        {"%#Caf\xc3\xa9", "SUBJECT", "caf\u00e9", "PROP %#Caf\xc3\xa9 SUBJECT caf\xc3\xa9"},
        {"%#Caf\xc3\xa9", "LANGUAGE", "caf\u00e9", "PROP %#Caf\xc3\xa9 LANGUAGE caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        const qsizetype mark = server.received(0).size();
        frmSetProp* d = frmSetProp::Instance();
        // A new dialog has no value yet, so its button offers to unset; the caption follows the
        // text from then on.
        EXPECT_EQ(d->CmdOK->text(), QStringLiteral("&Unset"));
        d->MyName = c.channel;
        d->cboProp->setEditText(c.name);
        d->txtValue->setText(c.value);
        EXPECT_EQ(d->CmdOK->text(), c.value.isEmpty() ? QStringLiteral("&Unset") : QStringLiteral("&Set"));
        // Enter in the value box accepts.
        emit d->txtValue->returnPressed();
        EXPECT_TRUE(d->Unloaded());
        settle();
        // Each change is followed by a request for the whole list, sent for the dialog's own
        // channel.
        EXPECT_EQ(propSince(mark), (QList<QByteArray>{c.line, "PROP " + c.channel + " *"}));
        QCoreApplication::processEvents();
    }
    // No name: the message, and the dialog stays.
    const qsizetype mark = server.received(0).size();
    frmSetProp* d = frmSetProp::Instance();
    d->MyName = "#room";
    d->txtValue->setText(QStringLiteral("x"));
    d->Accept();
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Please select a property name from the dropdown list."));
    EXPECT_FALSE(d->Unloaded());
    settle();
    EXPECT_TRUE(propSince(mark).isEmpty());
    // The refused dialog is still open, so it is closed here by hand.
    d->CmdCancel->click();
}

// One session with the window open walks through edit, remove, both keys and OK. The steps build
// on each other: the welcome text typed early must survive the refill caused by Remove and is sent
// only by the final Accept.
TEST_F(PropertiesTest, AnOwnerEditsPropertiesMessagesAndKeys) {
    server.setChannelProperty("#room", "TOPIC", "hello");
    // Stored as a backslash and an n, which the window shows as two lines.
    server.setChannelProperty("#room", "ONJOIN", "hi\\nthere");
    server.setChannelProperty("#room", "LAG", "2");
    server.setChannelProperty("#room", "CLIENTGUID", "abc");
    server.setChannelProperty("#room", "OWNERKEY", "sesame");
    server.setChannelProperty("#room", "CREATOR", "jane");
    bool done = false;
    onProps = [&](frmProperties* p) {
        EXPECT_EQ(p->Level(), 3);
        // ONJOIN is missing from the rows because it has its own text box, and the owner key is
        // masked instead of showing sesame.
        EXPECT_EQ(rows(p),
                  (QStringList{"TOPIC=hello", "LAG=2", "CLIENTGUID=abc", "OWNERKEY=********", "CREATOR=jane"}));
        EXPECT_EQ(p->txtOnJoin->toPlainText(), QStringLiteral("hi\nthere"));
        EXPECT_TRUE(p->Frame2->isEnabled());
        EXPECT_TRUE(p->cmdSet[2]->isHidden());
        // Read-only rows never enable Edit and Remove.
        p->lstProp->setCurrentItem(row(p, QStringLiteral("OWNERKEY")));
        p->UpdateToolbar();
        EXPECT_FALSE(enabled(p, "Edit"));
        EXPECT_FALSE(enabled(p, "Remove"));

        // Edit: the dialog opens with the name fixed and the value; the list comes back with the
        // edited row selected again.
        p->lstProp->setCurrentItem(row(p, QStringLiteral("LAG")));
        p->UpdateToolbar();
        ASSERT_TRUE(enabled(p, "Edit"));
        // Set before the button is run, because the dialog opens and is answered inside RunButton.
        onSetProp = [](frmSetProp* d) {
            EXPECT_EQ(d->cboProp->currentText(), QStringLiteral("LAG"));
            EXPECT_FALSE(d->cboProp->isEnabled());
            EXPECT_EQ(d->txtValue->text(), QStringLiteral("2"));
            EXPECT_EQ(d->CmdOK->text(), QStringLiteral("&Set"));
            d->txtValue->setText(QStringLiteral("5"));
            d->Accept();
        };
        change([&] { p->RunButton(QStringLiteral("Edit")); }, {"PROP #room LAG 5", "PROP #room *"});
        EXPECT_TRUE(rows(p).contains(QStringLiteral("LAG=5")));
        EXPECT_EQ(p->lstProp->currentItem()->text(0), QStringLiteral("LAG"));

        // The user's unsent welcome text survives a refresh.
        p->txtOnJoin->setPlainText(QStringLiteral("a\nb"));
        // Remove: the clearing value, then the list.
        p->lstProp->setCurrentItem(row(p, QStringLiteral("CLIENTGUID")));
        p->UpdateToolbar();
        // Remove sends the same clearing value as an empty entry in the property dialog, here -1.
        change([&] { p->RunButton(QStringLiteral("Remove")); }, {"PROP #room CLIENTGUID -1", "PROP #room *"});
        EXPECT_FALSE(row(p, QStringLiteral("CLIENTGUID")));
        EXPECT_EQ(p->txtOnJoin->toPlainText(), QStringLiteral("a\nb"));

        // The owner key through the shared prompt; no list request follows.
        onAuth = [](frmAuth* a) {
            EXPECT_EQ(a->windowTitle(), QStringLiteral("Owner Password"));
            EXPECT_FALSE(a->cmdClear->isHidden());
            a->txtPassword->setText(QStringLiteral("newkey"));
            a->accept();
        };
        // 0 is the owner key and 1, below, the host key. With no list request among the lines,
        // change() waits for this line only.
        change([&] { p->SetKey(0); }, {"PROP #room OWNERKEY :newkey"});
        onAuth = [](frmAuth* a) { a->cmdClear->click(); };
        change([&] { p->SetKey(1); }, {"PROP #room HOSTKEY :"});

        // OK: the changed welcome message, with "\n" between its lines.
        change([&] { p->Accept(); }, {"PROP #room ONJOIN :a\\nb"});
        done = true;
    };
    open();
    // A failed ASSERT in the handler leaves just the lambda; the flag shows that it ran to its
    // end.
    EXPECT_TRUE(done);
    EXPECT_EQ(server.channelProperty("#room", "ONJOIN"), QByteArray("a\\nb"));
    EXPECT_EQ(server.channelProperty("#room", "OWNERKEY"), QByteArray("newkey"));
    EXPECT_FALSE(State().PropertiesDialogOpen);
}

TEST_F(PropertiesTest, AHostsJoinMessageReachesTheServerAndTheLabelStays) {
    // The levels stand in the order language, nudity, sex, violence, the same order as the
    // sliders: Rating[0] shows 1 and Rating[3] shows 0.
    const QString label = zz::MakeRatingLabel({1, 2, 3, 0});
    server.setChannelProperty("#room", "PICS", label.toLatin1());
    server.setChannelProperty("#room", "OWNERKEY", "sesame");
    onProps = [&](frmProperties* p) {
        // Puts the open window into the host's view, whatever standing it was opened with.
        p->FormMode(2, "#room");
        EXPECT_TRUE(p->UsingAutoPics());
        EXPECT_EQ(p->Rating[0]->value(), 1);
        EXPECT_EQ(p->Rating[3]->value(), 0);
        EXPECT_TRUE(p->chkRSACi->isChecked()) << "the label stays ticked";
        EXPECT_FALSE(p->chkRSACi->isEnabled()) << "only an administrator changes it";
        EXPECT_FALSE(p->Frame2->isEnabled()) << "keys are the owner's";
        EXPECT_TRUE(p->txtOnJoin->isEnabled());
        p->txtOnJoin->setPlainText(QStringLiteral("welcome"));
        p->txtOnPart->setPlainText(QStringLiteral("bye\nnow"));
        // Two lines and no PICS: a host's OK leaves the label alone.
        change([&] { p->Accept(); }, {"PROP #room ONJOIN :welcome", "PROP #room ONPART :bye\\nnow"});
    };
    open();
    EXPECT_EQ(server.channelProperty("#room", "ONJOIN"), QByteArray("welcome"));
    // A label contains the moment it was written, so an identical text shows that it was not
    // written again with the same levels.
    EXPECT_EQ(server.channelProperty("#room", "PICS"), label.toLatin1());
}

TEST_F(PropertiesTest, AMemberOnlyLooksAndOkWithoutChangesSendsNothing) {
    server.setChannelProperty("#room", "LAG", "2");
    onProps = [&](frmProperties* p) {
        p->FormMode(1, "#room");
        // LAG is a row that an owner can edit, so the disabled buttons below are due to the
        // member's standing and not to the row.
        p->lstProp->setCurrentItem(row(p, QStringLiteral("LAG")));
        p->UpdateToolbar();
        for (const char* key : {"Add", "Edit", "Remove", "Rating"})
            EXPECT_FALSE(enabled(p, key)) << key;
        EXPECT_FALSE(p->txtOnJoin->isEnabled());
        EXPECT_FALSE(p->cmdSet[0]->isEnabled());
        // A disabled button ignores its key too.
        change([&] { p->RunButton(QStringLiteral("Remove")); }, {});
        change([&] { p->Accept(); }, {});
    };
    open();
    settle();
}

// A listing that comes back while the window is open applies the user's standing again; the window
// stays open as it is.
TEST_F(PropertiesTest, ARefillWhileOpenAppliesTheLevelTheUserHoldsNow) {
    // Without a status the window opens at level 1. The status is raised while it is open, and the
    // next listing must bring it to level 3.
    window()->members()->UpdateStatus("jane", 0);
    int before = 0, after = 0;
    onProps = [&](frmProperties* p) {
        before = p->Level();
        window()->members()->UpdateStatus("jane", zz::MemberOwner);
        const int ends = listEnds;
        main->IRCChat()->Send("PROP #room *");
        EXPECT_TRUE(waitFor([&] { return listEnds > ends && p->Level() == 3; }));
        after = p->Level();
        EXPECT_TRUE(p->Frame2->isEnabled()) << "the owner's keys";
    };
    open();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(opened, 1) << "never shown a second time";
}

TEST_F(PropertiesTest, AnAdministratorWritesAndRemovesTheLabel) {
    // After the sign-on's own mode lines, which set the user modes afresh.
    settle();
    // Makes the user an administrator on the program's side only. Mode lines still on their way
    // would overwrite it, hence the settle() before.
    State().OwnUserModes.a = true;
    // No label yet: ticking writes one from the sliders.
    onProps = [&](frmProperties* p) {
        p->RunButton(QStringLiteral("Rating"));
        EXPECT_FALSE(p->picRatings->isHidden());
        EXPECT_FALSE(p->chkRSACi->isHidden());
        p->chkRSACi->click();
        EXPECT_TRUE(p->Rating[2]->isEnabled());
        // One step up from 0 sets the third level, sex, to 1, so the label read back below gives
        // {0, 0, 1, 0}.
        p->Rating[2]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // change() needs the exact line, but the label holds the current time, so the line is
        // collected here and only its beginning compared.
        const qsizetype mark = server.received(0).size();
        p->Accept();
        settle();
        const QList<QByteArray> lines = propSince(mark);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith("PROP #room PICS :(PICS-1.1 "));
    };
    open();
    zz::RatingLevels levels{};
    ASSERT_TRUE(zz::ReadRatingLabel(QString::fromLatin1(server.channelProperty("#room", "PICS")), levels));
    EXPECT_EQ(levels, (zz::RatingLevels{0, 0, 1, 0}));

    // A label loaded and unticked: removed.
    onProps = [&](frmProperties* p) {
        EXPECT_TRUE(p->chkRSACi->isChecked());
        EXPECT_EQ(p->Rating[2]->value(), 1);
        p->chkRSACi->click();
        // Unticking a loaded label sends an empty value, which removes the property.
        change([&] { p->Accept(); }, {"PROP #room PICS :"});
    };
    // Left at 1 from the first window, the count would satisfy the wait in open() at once, before
    // the second window appears.
    opened = 0;
    open();
    EXPECT_TRUE(server.channelProperty("#room", "PICS").isEmpty());
}

} // namespace
