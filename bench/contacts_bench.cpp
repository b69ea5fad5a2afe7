// The contact list: one layout pass and the repaint of the visible window for 2,000 contacts in 20
// groups, and the cost of one event on lists of growing size (it must not grow with the list).
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

void fill(ContactListModel& list, int contacts, int groups) {
    list.Start();
    list.setShowInGroups(true);
    for (int i = 0; i < contacts; ++i)
        list.AddUser(QStringLiteral("contact%1:Group %2").arg(i).arg(i % groups), true, true, i % 3 != 0);
    for (const QString& g : QStringList(list.Groups))
        list.ExpandedGroups << g;
}

// One full layout pass plus drawing the whole visible window.
void BM_LayoutAndRepaint(benchmark::State& state) {
    zz::ResetProgramState();
    BuddyList list;
    list.resize(240, 800);
    fill(list, int(state.range(0)), int(state.range(1)));
    list.show();
    QPixmap target(list.size());
    for (auto _ : state) {
        list.Refresh(false);
        list.render(&target);
    }
    state.counters["rows_drawn_per_pass"] = double(list.RowsPainted()) / double(state.iterations());
}
BENCHMARK(BM_LayoutAndRepaint)->Args({2000, 20})->ArgNames({"contacts", "groups"})->Unit(benchmark::kMillisecond);

// One private message for a contact already in the list, in lists of 100 to 20,000 contacts.
void BM_OneEvent(benchmark::State& state) {
    zz::ResetProgramState();
    zz::AppSettings = zz::AppSettingsRecord();
    BuddyList list;
    list.resize(240, 800);
    fill(list, int(state.range(0)), 20);
    list.Refresh(false);
    list.Timer.stop();
    const QString nick = QStringLiteral("contact%1").arg(int(state.range(0)) / 2 + 1);
    const QString line = nick + QStringLiteral(" PRIVMSG jane :a message like any other");
    int n = 0;
    for (auto _ : state) {
        list.AddEvent(nick, line);
        if (++n % 1000 == 0) {
            // Opening keeps the queue from reaching its bound, which would change what is measured.
            state.PauseTiming();
            list.Contact(nick)->DeleteEvents();
            state.ResumeTiming();
        }
    }
    state.counters["layout_passes"] = list.LayoutPasses();
}
BENCHMARK(BM_OneEvent)->Arg(100)->Arg(2000)->Arg(20000)->ArgName("contacts")->Unit(benchmark::kMicrosecond);

// Resident memory now, in kilobytes.
double residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4.0 : 0;
}

// 20 MB of private text from one sender, never opened: what it adds to the memory in use.
void BM_FloodFromOneSender(benchmark::State& state) {
    for (auto _ : state) {
        zz::ResetProgramState();
        zz::AppSettings = zz::AppSettingsRecord();
        const double before = residentKb();
        {
            BuddyList list;
            const QString body(400, u'x');
            for (qint64 sent = 0; sent < 20 * 1024 * 1024;) {
                const QString line = QStringLiteral("flood PRIVMSG jane :") + body;
                list.AddEvent(QStringLiteral("flood"), line);
                sent += line.size();
            }
            state.counters["added_MB"] = (residentKb() - before) / 1024.0;
            state.counters["queued_lines"] = double(list.Contact(QStringLiteral("flood"))->Events().size());
            state.counters["unanswered"] = double(zz::State().UnansweredEvents.size());
        }
    }
}
BENCHMARK(BM_FloodFromOneSender)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
