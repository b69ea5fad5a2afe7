/*
 * Exercises the hook that lets clients handle chosen messages of a window before, after or instead
 * of the window itself. Tests attach Client objects to a TestWindow, send messages with
 * SendWindowMessage, and check both the returned result and g_log, in which clients and window
 * record the order they ran in. The numbers show who answered: a client returns its fixed answer,
 * the window 100 plus wParam. Registrations, failures, nested messages and objects that vanish
 * while registered are covered in turn.
 */
#include "zuriziziz/chattext/subclass.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Both lie in Qt's range for custom events, and they differ so that a test can tell a message with
// clients from one that goes straight to the window.
constexpr int MsgA = QEvent::User + 501;
constexpr int MsgB = QEvent::User + 502;

// Shared by windows and clients. The fixture empties it before each test, and a test clears it
// again before a send whose order it checks.
QStringList g_log;

// A window whose own handling records itself and answers 100 + its wParam.
class TestWindow : public QObject {
public:
    // Only a WindowMessage is logged and answered. Other events a QObject receives go to the base
    // class, so they cannot slip "own" into the log.
    bool event(QEvent* e) override {
        if (auto* m = dynamic_cast<WindowMessage*>(e)) {
            g_log << QStringLiteral("own");
            m->result = 100 + m->wParam;
            return true;
        }
        return QObject::event(e);
    }
};

class Client : public ISubclass {
public:
    Client(QString name, int response, qintptr answer) : name_(std::move(name)), response_(response), answer_(answer) {}
    // Logs first, then notes the current message, then runs the inside hook, so a nested message
    // started by the hook appears after this client in the log and does not disturb seenMessage.
    qintptr WindowProc(QObject*, int iMsg, QEvent*) override {
        g_log << name_;
        seenMessage = SubclassCurrentMessage();
        EXPECT_EQ(iMsg, seenMessage);
        if (inside) inside();
        return answer_;
    }
    int MsgResponse() const override { return response_; }
    void setMsgResponse(int v) override { response_ = v; }

    // Runs in the middle of a dispatch, where tests send further messages or detach clients. Empty
    // means the client just answers.
    std::function<void()> inside;
    int seenMessage = 0;

private:
    QString name_;
    int response_;
    qintptr answer_;
};

// Returns 0 when nothing is thrown. The texts are written only on a throw, so without one they
// keep the values of an earlier call.
int errorOf(const std::function<void()>& f, QString* description = nullptr, QString* source = nullptr) {
    try {
        f();
    } catch (const SubclassError& e) {
        if (description) *description = e.description();
        if (source) *source = e.source();
        return e.number();
    }
    return 0;
}

class SubclassTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
};

} // namespace

TEST_F(SubclassTest, RegistrationFailuresCarryNumberDescriptionAndSource) {
    TestWindow window;
    Client a(QStringLiteral("A"), ISubclass::PostResponse, 1);

    QString description, source;
    EXPECT_EQ(errorOf([&] { SubclassAttach(&a, nullptr, MsgA); }, &description, &source), 13083);
    EXPECT_EQ(description, QStringLiteral("Invalid window"));
    EXPECT_EQ(source, QStringLiteral("VarnelIRC Zuriziziz.WindowProc"));

    // A window of another program, as the platform represents one.
    QWindow foreign;
    // The flag alone marks the window as foreign, so the test needs no real window of another
    // process.
    foreign.setFlags(Qt::ForeignWindow);
    EXPECT_EQ(errorOf([&] { SubclassAttach(&a, &foreign, MsgA); }, &description), 13084);
    EXPECT_EQ(description, QStringLiteral("Can't modify external window"));
    EXPECT_FALSE(IsSubclassed(&foreign));

    // Events of an object in another thread cannot be filtered here.
    QThread thread;
    QObject elsewhere;
    // The thread is never started; belonging to it is enough for the refusal. It is declared
    // before the object so that the object is destroyed first.
    elsewhere.moveToThread(&thread);
    EXPECT_EQ(errorOf([&] { SubclassAttach(&a, &elsewhere, MsgA); }, &description), 13081);
    EXPECT_EQ(description, QStringLiteral("Can't subclass window"));
    EXPECT_FALSE(IsSubclassed(&elsewhere));

    SubclassAttach(&a, &window, MsgA);
    // The same client and message a second time is refused, and the counts that follow show that
    // the failed call left the first registration as it was.
    EXPECT_EQ(errorOf([&] { SubclassAttach(&a, &window, MsgA); }, &description), 13082);
    EXPECT_EQ(description, QStringLiteral("Message already handled by another class"));
    EXPECT_EQ(SubclassRegistrationCount(&window), 1);
    EXPECT_EQ(SubclassClientCount(&window, MsgA), 1);
    // One deregistration returns the window to its own handling.
    SubclassDetach(&a, &window, MsgA);
    EXPECT_FALSE(IsSubclassed(&window));
}

TEST_F(SubclassTest, ResponseDecidesWhenTheWindowsOwnHandlingRunsAndWhoseResultStands) {
    struct Case {
        QList<int> responses; // one client per entry, named A, B, ...
        QStringList order;
        qintptr result;
    };
    // The last one to run gives the result. With wParam 7 the window answers 107 and clients
    // answer 1, 2. NoResponse then PostResponse runs A, B, own and gives 107; in the reverse order
    // the last client wants no handling, so the window is left out and B's 2 stands. After a
    // PreResponse the window has already run, so a later PostResponse does not run it again.
    const QList<Case> cases = {
        {{ISubclass::PostResponse}, {"A", "own"}, 107},
        {{ISubclass::NoResponse}, {"A"}, 1},
        {{ISubclass::PreResponse}, {"own", "A"}, 1},
        // The own handling runs at most once for the clients' sake.
        {{ISubclass::PreResponse, ISubclass::PostResponse}, {"own", "A", "B"}, 2},
        {{ISubclass::NoResponse, ISubclass::PostResponse}, {"A", "B", "own"}, 107},
        {{ISubclass::PostResponse, ISubclass::NoResponse}, {"A", "B"}, 2},
    };
    for (const Case& c : cases) {
        TestWindow window;
        // Clients are held by pointer because attaching and detaching identify them by address,
        // which must not change as the vector grows. Declared after the window, they are destroyed
        // before it.
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < c.responses.size(); ++i) {
            clients.push_back(std::make_unique<Client>(QString(QChar(u'A' + i)), c.responses[i], i + 1));
            SubclassAttach(clients.back().get(), &window, MsgA);
        }
        g_log.clear();
        EXPECT_EQ(SendWindowMessage(&window, MsgA, 7, 0), c.result) << c.order.join(',').toStdString();
        EXPECT_EQ(g_log, c.order);
        // Other messages pass straight to the window.
        g_log.clear();
        // No client is registered for MsgB, so the window answers 100 + 1.
        EXPECT_EQ(SendWindowMessage(&window, MsgB, 1, 0), 101);
        EXPECT_EQ(g_log, QStringList{"own"});
        for (auto& cl : clients)
            SubclassDetach(cl.get(), &window, MsgA);
        EXPECT_FALSE(IsSubclassed(&window));
    }
}

TEST_F(SubclassTest, WindowStaysSubclassedUntilItsLastClientLeaves) {
    TestWindow window;
    Client a(QStringLiteral("A"), ISubclass::PostResponse, 1);
    Client b(QStringLiteral("B"), ISubclass::NoResponse, 2);
    SubclassAttach(&a, &window, MsgA);
    SubclassAttach(&b, &window, MsgB);
    EXPECT_EQ(SubclassRegistrationCount(&window), 2);

    // A client that is not registered for a message changes nothing.
    SubclassDetach(&b, &window, MsgA);
    SubclassDetach(&a, &window, MsgB);
    // Each client was detached from the other's message, and both registrations remain: client and
    // message must match together.
    EXPECT_EQ(SubclassRegistrationCount(&window), 2);

    SubclassDetach(&a, &window, MsgA);
    EXPECT_TRUE(IsSubclassed(&window));
    g_log.clear();
    // B is registered with NoResponse, so its own answer 2 comes back and the window does not run.
    EXPECT_EQ(SendWindowMessage(&window, MsgB, 0, 0), 2);
    EXPECT_EQ(g_log, QStringList{"B"});
    SubclassDetach(&b, &window, MsgB);
    EXPECT_FALSE(IsSubclassed(&window));
    g_log.clear();
    EXPECT_EQ(SendWindowMessage(&window, MsgB, 0, 0), 100);
}

TEST_F(SubclassTest, ClientsAndWindowsThatGoAwayTakeTheirRegistrationsWithThem) {
    TestWindow window;
    {
        Client gone(QStringLiteral("gone"), ISubclass::NoResponse, 5);
        SubclassAttach(&gone, &window, MsgA);
        EXPECT_TRUE(IsSubclassed(&window));
    }
    // Nothing detached the client; leaving the scope destroyed it, and that alone removed the
    // registration. Otherwise the next send would call a dead object.
    EXPECT_FALSE(IsSubclassed(&window));
    g_log.clear();
    EXPECT_EQ(SendWindowMessage(&window, MsgA, 0, 0), 100);
    EXPECT_EQ(g_log, QStringList{"own"});

    Client a(QStringLiteral("A"), ISubclass::PostResponse, 1);
    auto* shortLived = new TestWindow;
    SubclassAttach(&a, shortLived, MsgA);
    // By the time the window is gone its registration is gone, so a later object at the same
    // address does not inherit it.
    int countWhileDying = -1;
    // destroyed is emitted from the QObject destructor, when the TestWindow part is already gone,
    // so the pointer serves only as a key for the count. The start value -1 tells "never called"
    // from a count of 0.
    QObject::connect(shortLived, &QObject::destroyed,
                     [&](QObject* dying) { countWhileDying = SubclassRegistrationCount(dying); });
    delete shortLived;
    EXPECT_EQ(countWhileDying, 0);
}

TEST_F(SubclassTest, NestedDispatchAndClientsLeavingDuringDispatch) {
    TestWindow window;
    Client outer(QStringLiteral("outer"), ISubclass::NoResponse, 1);
    Client inner(QStringLiteral("inner"), ISubclass::NoResponse, 2);
    Client leaver(QStringLiteral("leaver"), ISubclass::NoResponse, 3);
    SubclassAttach(&outer, &window, MsgA);
    SubclassAttach(&inner, &window, MsgB);

    int afterNested = 0;
    // Runs while MsgA is being handled and sends MsgB, for which inner is registered, so outer is
    // not entered a second time.
    outer.inside = [&] {
        // The client causes another message to the same window: the current message describes
        // the innermost dispatch while it runs.
        EXPECT_EQ(SendWindowMessage(&window, MsgB, 0, 0), 2);
        afterNested = SubclassCurrentMessage();
    };
    g_log.clear();
    EXPECT_EQ(SendWindowMessage(&window, MsgA, 0, 0), 1);
    EXPECT_EQ(g_log, (QStringList{"outer", "inner"}));
    EXPECT_EQ(inner.seenMessage, MsgB);
    // The nested dispatch puts the outer message back when it ends, and outside any dispatch the
    // current message is 0.
    EXPECT_EQ(afterNested, MsgA);
    EXPECT_EQ(SubclassCurrentMessage(), 0);
    // The hook must be cleared before the next part, or outer would go on sending MsgB.
    outer.inside = nullptr;

    // A client that leaves while the message is handled: the position it held is read again,
    // and a position left empty passes the message to the window.
    SubclassAttach(&leaver, &window, MsgA);
    outer.inside = [&] { SubclassDetach(&outer, &window, MsgA); };
    g_log.clear();
    // outer removes itself while it runs, and the window then answers 100 + 4. leaver does not get
    // this message although it is registered; it gets the next one and answers 3.
    EXPECT_EQ(SendWindowMessage(&window, MsgA, 4, 0), 104);
    EXPECT_EQ(g_log, (QStringList{"outer", "own"}));
    g_log.clear();
    EXPECT_EQ(SendWindowMessage(&window, MsgA, 0, 0), 3);
    EXPECT_EQ(g_log, QStringList{"leaver"});
    SubclassDetach(&leaver, &window, MsgA);
    SubclassDetach(&inner, &window, MsgB);
    EXPECT_FALSE(IsSubclassed(&window));
}

TEST_F(SubclassTest, CallOldWindowProcRunsTheWindowsOwnHandling) {
    TestWindow window;
    GSubclass module;
    Client a(QStringLiteral("A"), ISubclass::NoResponse, 1);
    qintptr old = 0;
    int current = 0;
    // The hook calls the window's handling for MsgB with wParam 5 while A is still handling MsgA.
    // The window answers 105 into old, but the sender of MsgA gets A's answer 1, since a
    // NoResponse client's value stands.
    a.inside = [&] {
        current = module.CurrentMessage();
        old = module.CallOldWindowProc(&window, MsgB, 5, 0);
    };
    module.AttachMessage(&a, &window, MsgA);
    g_log.clear();
    EXPECT_EQ(SendWindowMessage(&window, MsgA, 0, 0), 1);
    EXPECT_EQ(current, MsgA);
    EXPECT_EQ(old, 105);
    // "own" appears once, from the direct call; the dispatch of MsgA itself adds no second entry.
    EXPECT_EQ(g_log, (QStringList{"A", "own"}));
    module.DetachMessage(&a, &window, MsgA);
    EXPECT_FALSE(IsSubclassed(&window));
}
