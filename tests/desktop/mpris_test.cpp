// The program on an X display, driven over a real session bus (each test
// runs in a dbus-run-session of its own): a QtDBus client and playerctl
// press its transport, step its song list, seek and set the loop, and are
// told of every change.
#include "desktop/activation.h"
#include "song/smf_builder.h"
#include "support/tool.h"
#include "window/program_run.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using programrun::fs::path;

// Starts the real program in a directory of its own and works it from outside as a bus client. The
// fixture writes the settings and two songs and subscribes the listener before any start, so early
// signals are not lost. Requests go out as blocking calls, while their effects are awaited by
// polling properties or the listener's record, both under a time limit. Some tests also let the
// program end and read the window dump it leaves behind.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quarn");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The engine's microseconds per tick at 120 BPM and 96 ticks per quarter.
constexpr qlonglong kTickUs = 500000 / 96;

// 32 notes of a quarter each at 120 BPM (16 s), the melody's track named
// `name` (none when empty).
smf::Bytes song(const std::string& name) {
    // The tempo stands in a track of its own, so the melody's name is the only track name in the
    // file.
    smf::Track conductor;
    conductor.tempo(0, 500000).end();
    smf::Track melody;
    if (!name.empty()) melody.text(0, 0x03, name);
    melody.event(0, {0xC0, 0});
    // Times are distances from the previous event: each note ends 96 ticks after it starts and the
    // next begins at once, 32 * 96 = 3072 ticks in all.
    for (int i = 0; i < 32; ++i)
        melody.event(0, {0x90, static_cast<std::uint8_t>(60 + i % 12), 100})
            .event(96, {0x80, static_cast<std::uint8_t>(60 + i % 12), 0});
    melody.end();
    return smf::file(1, 96, {conductor, melody});
}

// What the bus tells: PropertiesChanged of the player and Seeked.
class Listener : public QObject {
    Q_OBJECT
  public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
  public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // Other interfaces on the same object path report through the same signal; theirs are
        // dropped.
        if (interface == kPlayer) changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

class Mpris : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Qt keeps a reference to argc and uses argv for as long as the application object lives,
        // so both must outlast this function.
        static int argc = 1;
        static char name[] = "tests_desktop";
        static char* argv[] = {name, nullptr};
        // Made once and never deleted, because the bus connection and the event loop serve all
        // tests of the process.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        std::string why;
        display = programrun::testDisplay(&why);
        // A skip returns from here at once, and the test body does not run.
        if (display.empty()) GTEST_SKIP() << why;
        if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: ctest runs these under dbus-run-session";
        ASSERT_TRUE(quarn.ready());
        const int recorder = programrun::recorderDevice();
        ASSERT_GE(recorder, 0);
        dir = quarn.dir();
        // The temporary stream closes at the end of the statement, so the settings are on disk
        // before the program starts. The port setting is a bit mask: recorder device 2 would give
        // 4.
        std::ofstream(dir / "quarn.ini")
            << "[Config]\nMidiOutPorts=" << (1 << recorder)
            << "\n[Options]\nAutoStart=0\n[Devices]\nMidiApi=none\n"
            << "RecorderFile=" << (dir / "recorded.mid").string() << "\n";
        write(dir / "first.mid", song("First melody"));
        write(dir / "second.mid", song(""));
        bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), &listener,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        bus.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &listener,
                    SLOT(seeked(qlonglong)));
    }

    static void write(const path& file, const smf::Bytes& bytes) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Starts the program with both songs and waits for its name on the bus.
    bool start() {
        EXPECT_TRUE(quarn.start({"--dump-windows", (dir / "dump.txt").string(),
                                 (dir / "first.mid").string(), (dir / "second.mid").string()},
                                {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}));
        // The name on the bus is the sign that calls can be answered; a running process alone is
        // not.
        return waitFor([&] { return bus.interface()->isServiceRegistered(kService).value(); });
    }

    // Runs the client's event loop until `done`, at most 20 s.
    static bool waitFor(const std::function<bool()>& done) {
        // Signals reach the listener only while the client's events are processed, so waiting for
        // one by sleeping alone would never see it. The condition is tested first, so one that
        // already holds costs no delay.
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 20000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        return true;
    }

    // Asks the program anew each time, so the answer is its present state and not what a signal
    // said earlier.
    QVariant property(const QString& name, const QString& interface = kPlayer) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call << interface << name;
        const QDBusReply<QDBusVariant> reply = bus.call(call);
        // A failed call gives an invalid value, which reads as empty text, 0 or false; a poll then
        // simply goes on.
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    // The map arrives still packed as a bus argument and has to be unpacked by the cast.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(property("Metadata")); }
    QString title() { return metadata().value("xesam:title").toString(); }
    QString status() { return property("PlaybackStatus").toString(); }
    qlonglong position() { return property("Position").toLongLong(); }

    // The reply, even an error, is handed back unjudged; the tests look at the effect instead.
    QDBusMessage call(const QString& method, const QList<QVariant>& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
        m.setArguments(args);
        return bus.call(m);
    }

    // Whether a PropertiesChanged carried `name` with `value` (a text).
    bool told(const QString& name, const QString& value) {
        // Searches everything heard since the test began. The record is never cleared, so a value
        // told once stays told, and a second change to it can't be awaited this way.
        return std::any_of(listener.changes.begin(), listener.changes.end(),
                           [&](const QVariantMap& m) {
                               return m.contains(name) && m.value(name).toString() == value;
                           });
    }

    std::string dumpAfterExit() {
        // The exit has to come first, so that the dump is read when the program can no longer
        // write to it.
        EXPECT_EQ(quarn.waitForExit(), 0);
        return testsupport::readFile(dir / "dump.txt");
    }

    std::string display;
    programrun::ProgramCopy quarn;
    path dir;
    QDBusConnection bus = QDBusConnection::sessionBus();
    Listener listener;
};

TEST_F(Mpris, TheBusDrivesTheWindowAsItsButtonsDo) {
    ASSERT_TRUE(start()) << "the player's name never appeared on the bus";
    EXPECT_EQ(property("Identity", "org.mpris.MediaPlayer2").toString(), "Quarn");
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(title(), "First melody") << "the first track's name";
    const QVariantMap first = metadata();
    // 3072 ticks of 5208 us are 15998976 us, a little under 16 s because the tick is rounded down
    // to whole microseconds.
    EXPECT_EQ(first.value("mpris:length").toLongLong(), 32 * 96 * kTickUs) << "32 quarters";
    EXPECT_EQ(first.value("xesam:url").toString().toStdString(),
              "file://" + (dir / "first.mid").string());
    EXPECT_TRUE(property("CanGoNext").toBool());
    EXPECT_TRUE(property("CanSeek").toBool());

    call("PlayPause");
    EXPECT_TRUE(waitFor([&] { return told("PlaybackStatus", "Playing"); }));
    EXPECT_EQ(status(), "Playing");
    EXPECT_TRUE(waitFor([&] { return position() > 0; })) << "the position follows playback";

    // Four seconds on: the beat there, told with Seeked.
    const qlonglong before = position();
    call("Seek", {QVariant::fromValue(qlonglong{4000000})});
    EXPECT_TRUE(waitFor([&] { return !listener.seeks.isEmpty(); }));
    // The jump lands on the start of a beat, and a beat lasts 499968 us, so up to that much of the
    // 4 s may be lost.
    EXPECT_GE(position(), before + 3500000);

    call("Pause");
    EXPECT_TRUE(waitFor([&] { return told("PlaybackStatus", "Paused"); }));

    // A stale track id is refused; the right one moves to 4 s: beat 9.
    const int seeks = static_cast<int>(listener.seeks.size());
    call("SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/org/quarn/Quarn/entry1")), qlonglong{4000000}});
    call("SetPosition", {QVariant::fromValue(first.value("mpris:trackid").value<QDBusObjectPath>()),
                         qlonglong{4000000}});
    EXPECT_TRUE(waitFor([&] { return listener.seeks.size() == seeks + 1; }));
    // 4000000 / 499968 is just over 8, so eight whole beats are passed and the position is 3999744
    // us.
    EXPECT_EQ(listener.seeks.back(), 8 * 96 * kTickUs) << "the start of beat 9";

    call("Next");
    EXPECT_TRUE(waitFor([&] { return title() == "second.mid"; })) << "no name: the file's";
    // A local file opens as a drop of it does; anything else is refused.
    write(dir / "third.mid", song("Third melody"));
    call("OpenUri", {QStringLiteral("https://example.org/x.mid")});
    call("OpenUri", {QString::fromStdString("file://" + (dir / "third.mid").string())});
    EXPECT_TRUE(waitFor([&] { return title() == "Third melody"; }));
    call("Previous");
    // The opened song was added behind the second one, so one step back from it lands there.
    EXPECT_TRUE(waitFor([&] { return title() == "second.mid"; }));
    EXPECT_TRUE(waitFor([&] {
        return std::any_of(listener.changes.begin(), listener.changes.end(),
                           [](const QVariantMap& m) { return m.contains("Metadata"); });
    }));

    // Set takes its value as a variant, hence the extra wrapping of the text below.
    QDBusMessage set = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << kPlayer << QStringLiteral("LoopStatus")
        << QVariant::fromValue(QDBusVariant(QStringLiteral("Playlist")));
    bus.call(set);
    EXPECT_EQ(property("LoopStatus").toString(), "Playlist");
    EXPECT_TRUE(waitFor([&] { return told("LoopStatus", "Playlist"); }));

    // Eight beats into the second song, stopped: the label shows beat 9.
    call("SetPosition",
         {QVariant::fromValue(metadata().value("mpris:trackid").value<QDBusObjectPath>()),
          qlonglong{4000000}});
    call("Quit", {});
    // Quit belongs to the interface of the application, not to that of the player, so the helper
    // for player calls does not fit.
    QDBusMessage quit =
        QDBusMessage::createMethodCall(kService, kPath, "org.mpris.MediaPlayer2", "Quit");
    bus.call(quit);
    const std::string dump = dumpAfterExit();
    // With four beats to the bar, eight beats fill two bars, and beat 9 is the first of bar 3.
    EXPECT_NE(dump.find("text=\"Bar: 3:1 Beat: 9\""), std::string::npos) << dump;
    const std::vector<std::uint8_t> recorded = testsupport::readBytes(dir / "recorded.mid");
    // 0x90 is the status byte of a note-on for the first channel.
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), 0x90), recorded.end())
        << "PlayPause played notes to the recorder";
}

TEST_F(Mpris, PlayerctlDrivesItToo) {
    if (!programrun::haveCommand("playerctl")) GTEST_SKIP() << "playerctl is not installed";
    ASSERT_TRUE(start());
    // The player name is the last part of the bus name.
    const std::string ctl = "playerctl --player=quarn ";
    testsupport::runTool(ctl + "play");
    EXPECT_TRUE(waitFor([&] { return status() == "Playing"; }));
    testsupport::runTool(ctl + "next");
    EXPECT_TRUE(waitFor([&] { return title() == "second.mid"; }));
    EXPECT_EQ(testsupport::runTool(ctl + "metadata xesam:title").out, "second.mid\n");
    testsupport::runTool(ctl + "pause");
    EXPECT_TRUE(waitFor([&] { return status() == "Paused"; }));
    // An absolute position in seconds, unlike the offset that Seek takes.
    testsupport::runTool(ctl + "position 6");
    EXPECT_TRUE(waitFor([&] { return !listener.seeks.isEmpty(); }));
    testsupport::runTool(ctl + "loop Track");
    EXPECT_TRUE(waitFor([&] { return property("LoopStatus").toString() == "Track"; }));
    testsupport::runTool(ctl + "stop");
    EXPECT_TRUE(waitFor([&] { return status() == "Stopped"; }));
    EXPECT_EQ(position(), 0);
    // Ending by this signal must still be an orderly exit: the dump is expected to be written and
    // the exit code to be 0.
    quarn.stop(SIGTERM);
    const std::string dump = dumpAfterExit();
    EXPECT_NE(dump.find("text=\"Bar: 1:1 Beat: 1\""), std::string::npos) << "Stop rewinds";
}

TEST_F(Mpris, ASecondCopyOnTheBusTakesANameOfItsOwn) {
    ASSERT_TRUE(start());
    // Another copy, with a hand-off channel of its own, on the same bus.
    programrun::ProgramCopy other;
    std::ofstream(other.dir() / "quarn.ini")
        << "[Config]\nMidiOutPorts=0\n[Devices]\nMidiApi=none\n";
    // Started directly, because the fixture's start waits for the plain name, which the first copy
    // already holds.
    ASSERT_TRUE(other.start({}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}));
    EXPECT_TRUE(waitFor([&] {
        // What follows the prefix differs from one process to the next, so only the beginning is
        // compared.
        for (const QString& name : bus.interface()->registeredServiceNames().value())
            if (name.startsWith(kService + ".instance")) return true;
        return false;
    }));
    // The first copy must not lose its name to the newcomer.
    EXPECT_TRUE(bus.interface()->isServiceRegistered(kService).value());
    other.stop(SIGKILL);
    quarn.stop(SIGKILL);
}

// The desktop entry's actions start a second copy that hands its request
// to the running one: Play/Stop and Next press those buttons there.
TEST_F(Mpris, TheDesktopActionsReachTheRunningCopy) {
    ASSERT_TRUE(start());
    auto action = [&](const std::string& option) {
        // Each request comes from a fresh copy in its own directory; pointing its runtime
        // directory at the first copy's is what lets it find the running one.
        programrun::ProgramCopy second;
        EXPECT_TRUE(second.start({option}, {"XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                            "DESKTOP_STARTUP_ID=quarn-test_TIME42"}));
        EXPECT_EQ(second.waitForExit(), 0) << "the second start ends once it handed over";
    };
    // The running copy ends the start-up notification of each: the X11
    // message reaches the root window, where xev listens (it is ready once
    // it reports a property that the test sets there).
    const path heard = dir / "xev.txt";
    // Without these two tools only the notification check is left out; the buttons are tested all
    // the same.
    const bool listening = programrun::haveCommand("xev") && programrun::haveCommand("xprop");
    const std::string x = "DISPLAY=" + display + " ";
    pid_t xev = 0;
    auto saw = [&](const char* what) {
        return testsupport::readFile(heard).find(what) != std::string::npos;
    };
    if (listening) {
        // The listener runs in the background with its output in the file, so the tool call
        // returns at once with only the process id. The timeout ends it even if the test never
        // reaches its kill.
        xev = std::atoi(testsupport::runTool(x + "timeout 30 xev -root -event property > '" +
                                             heard.string() + "' 2>&1 & echo $!")
                            .out.c_str());
        EXPECT_TRUE(waitFor([&] {
            // Set again on every round, since a change made before xev listens would go unheard.
            testsupport::runTool(x + "xprop -root -f _QUARN_TEST 8s -set _QUARN_TEST ready");
            return saw("_QUARN_TEST");
        }));
    }
    action("--play-stop");
    EXPECT_TRUE(waitFor([&] { return status() == "Playing"; }));
    if (listening) {
        EXPECT_TRUE(waitFor([&] { return saw("_NET_STARTUP_INFO_BEGIN"); }))
            << testsupport::readFile(heard);
    }
    action("--next");
    EXPECT_TRUE(waitFor([&] { return title() == "second.mid"; }));
    action("--play-stop");
    // Either paused or stopped will do; what counts is that the second press ended playback.
    EXPECT_TRUE(waitFor([&] { return status() != "Playing"; }));
    // The id is 0 when nothing was started, and a signal to 0 would go to the test's whole process
    // group.
    if (xev > 0) ::kill(xev, SIGTERM);
    quarn.stop(SIGKILL);
}

TEST(StartupNotification, TheRemoveMessageNamesTheIdOrNothing) {
    EXPECT_EQ(desktop::startupRemoveMessage("quarn-1_TIME42"), "remove: ID=\"quarn-1_TIME42\"");
    EXPECT_EQ(desktop::startupRemoveMessage(""), "");
    EXPECT_EQ(desktop::startupRemoveMessage("a\"b"), "") << "a quote would end the value";
    EXPECT_EQ(desktop::startupRemoveMessage("a\nb"), "");
}

} // namespace

// The moc output of the listener above (generated, so not a tree path).
#include <mpris_test.moc>
