// The network links window filled from the links replies: leaves listed first still give the
// whole tree, a request with hidden replies fills nothing, and ngircd's own answer.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/frmlinks.h"
#include "zuriziziz/serverviews/irclinks.h"

#include <QTreeWidget>

using namespace zztest;

namespace {

class LinksTest : public ReplyTest {};

// Writes the depth as leading spaces, one per level, so " hub.b.test" hangs directly under a root
// and "  leaf.b.test" one level deeper.
QStringList tree(const IRCLinks* l) {
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out << QString(depth, u' ') + n->text(0);
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < l->tvLinks->topLevelItemCount(); ++i)
        walk(l->tvLinks->topLevelItem(i), 0);
    return out;
}

TEST_F(LinksTest, TheMenuCommandShowsTheTree) {
    signOn();
    EXPECT_FALSE(LinksFormLoaded());
    choose(QStringLiteral("Links"));
    ASSERT_TRUE(server.expectLine(0, exact("LINKS")));
    // leaf.b.test arrives before its uplink hub.b.test, which in turn arrives before the root, so
    // the tree can only be built once the 365 has closed the list.
    run({fromServer("364 jane leaf.b.test hub.b.test :2 Leaf B"),
         fromServer("364 jane hub.b.test irc.fake.test :1 Hub B"),
         fromServer("364 jane leaf.a.test irc.fake.test :1 Leaf A"),
         fromServer("364 jane irc.fake.test irc.fake.test :0 The server"),
         fromServer("365 jane * :End of LINKS list")});
    ASSERT_TRUE(LinksFormLoaded());
    frmLinks* w = LinksForm();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Network Links"));
    EXPECT_EQ(tree(w->IRCLinks), (QStringList{"irc.fake.test", " hub.b.test", "  leaf.b.test", " leaf.a.test"}));
    // Slots keep the order of arrival and count from 1, so slot 2 is the second 364. Its last
    // parameter ":1 Hub B" is split into the hop, 1, and the description.
    EXPECT_EQ(w->IRCLinks->Slot(2).Description, QByteArray("Hub B"));
    EXPECT_EQ(w->IRCLinks->Slot(1).Hop, 2);
    // The tree keeps equal margins.
    const QRect g = w->IRCLinks->geometry();
    EXPECT_EQ(g.left(), g.top());
    // QRect::right() is left + width - 1, hence the extra 1 when measuring the right margin.
    EXPECT_NEAR(w->width() - g.right() - 1, g.left(), 1);

    // A second request clears the tree at once; the window closed, the next reply makes it again.
    run({fromServer("364 jane irc.fake.test irc.fake.test :0 The server")});
    EXPECT_TRUE(tree(w->IRCLinks).isEmpty()) << "nothing shows before the end";
    run({fromServer("365 jane * :End")});
    EXPECT_EQ(tree(w->IRCLinks), QStringList{"irc.fake.test"});
    w->close();
    // The form is not gone as soon as close() returns, so the test waits; otherwise the next reply
    // could still find the old window.
    ASSERT_TRUE(waitFor([] { return !LinksFormLoaded(); }));
    run({fromServer("364 jane irc.fake.test irc.fake.test :0 x"), fromServer("365 jane * :End")});
    ASSERT_TRUE(LinksFormLoaded());
    EXPECT_TRUE(LinksForm()->isVisible());
}

TEST_F(LinksTest, HiddenRepliesFillNothing) {
    signOn();
    // The second argument marks the answer as hidden. The command still goes out, but its 364 and
    // 365 must not create the window.
    main->IRCChat()->Send("LINKS", true);
    ASSERT_TRUE(server.expectLine(0, exact("LINKS")));
    run({fromServer("364 jane irc.fake.test irc.fake.test :0 x"), fromServer("365 jane * :End")});
    EXPECT_FALSE(LinksFormLoaded());
}

// Starts from the main window fixture, not the scripted replies, because each test brings up real
// servers of its own.
class LinksPeerTest : public MainWindowTest {};

TEST_F(LinksPeerTest, NgircdListsItself) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    // Status 3 is taken as signed on; the menu command before that would have no server to ask.
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 5000)) << "no sign-on";
    choose(QStringLiteral("Links"));
    ASSERT_TRUE(waitFor([] { return LinksFormLoaded() && LinksForm()->isVisible(); }, 5000));
    EXPECT_EQ(tree(LinksForm()->IRCLinks), QStringList{QString::fromLatin1(ngircd.name())});
}

TEST_F(LinksPeerTest, TwoLinkedNgircdServersGiveATree) {
    NgircdServer hub, leaf;
    NgircdServer::Options h;
    h.tls = false;
    h.name = "hub.ngircd.test";
    h.extraConfig = "[Server]\n\tName = leaf.ngircd.test\n\tMyPassword = linkpw\n\tPeerPassword = linkpw\n";
    // The hub has to be running before the leaf is configured, because the leaf's configuration
    // contains the hub's port.
    ASSERT_TRUE(hub.start(h));
    NgircdServer::Options l;
    l.tls = false;
    l.name = "leaf.ngircd.test";
    l.extraConfig =
        "[Server]\n\tName = hub.ngircd.test\n\tHost = 127.0.0.1\n\tPort = " + QByteArray::number(hub.port()) +
        "\n\tMyPassword = linkpw\n\tPeerPassword = linkpw\n";
    ASSERT_TRUE(leaf.start(l));
    // The leaf connects to the hub by itself; a client of the hub sees it in the hub's links.
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(hub.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    // Each LINKS answer shows only the state at that moment, so the question is repeated, up to 40
    // times with 500 ms each, about 20 seconds in all. Without this wait the program could ask the
    // leaf too early and get a tree of one server.
    bool linked = false;
    for (int i = 0; i < 40 && !linked; ++i) {
        bob.send("LINKS");
        linked = bob.waitForLine(regex(" 364 bob leaf\\.ngircd\\.test "), 500).has_value();
    }
    ASSERT_TRUE(linked) << "the servers did not link";

    SettingsList s = configured(leaf.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 5000)) << "no sign-on";
    choose(QStringLiteral("Links"));
    ASSERT_TRUE(waitFor([] { return LinksFormLoaded() && LinksForm()->isVisible(); }, 5000));
    // Asked of the leaf: the leaf lists itself as its own root and the hub under it.
    EXPECT_EQ(tree(LinksForm()->IRCLinks), (QStringList{"leaf.ngircd.test", " hub.ngircd.test"}));
}

} // namespace
