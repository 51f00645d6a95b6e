/*
 * Puts the player on the session bus as one object with two adaptors, one for the program and one
 * for its playback. Calls that steer playback go to the player's own functions and then run
 * Player::tell at once; a 100 ms timer runs the same function, which finds changes made elsewhere.
 * There a fresh snapshot is compared with the last one, and just the properties that differ are
 * sent. startMpris registers the object before it takes a name, so that a client that sees the
 * name appear finds the object behind it.
 */
#include "desktop/mpris.h"

#include "app/desktop_player.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace desktop {

namespace {

const char* const kObjectPath = "/org/mpris/MediaPlayer2";
const char* const kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// How often the player's state is compared with what the bus was last told.
constexpr int kWatchMs = 100;

// Stopped leaves the switch for the shared return, so a value outside the enumerators also gives a
// text that MPRIS knows.
QString statusText(PlaybackStatus status) {
    switch (status) {
    case PlaybackStatus::Playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::Paused:
        return QStringLiteral("Paused");
    case PlaybackStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// The texts must match those that PlayerAdaptor::setLoopStatusText accepts, since a client may
// write back what it has read.
QString loopText(LoopStatus status) {
    switch (status) {
    case LoopStatus::Track:
        return QStringLiteral("Track");
    case LoopStatus::Playlist:
        return QStringLiteral("Playlist");
    case LoopStatus::None:
        break;
    }
    return QStringLiteral("None");
}

// Without a song the map holds the track id alone; a loaded song adds length, title and URL.
// Player::tell compares the map as a whole, so one changed entry sends all of them again.
QVariantMap metadata() {
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QString::fromStdString(trackId()))));
    if (!songLoaded()) return map;
    // The type matters: Qt sends a qlonglong as the signed 64-bit D-Bus type that MPRIS sets for
    // the length.
    map.insert(QStringLiteral("mpris:length"),
               QVariant::fromValue(qlonglong{lengthMicroseconds()}));
    map.insert(QStringLiteral("xesam:title"), QString::fromStdString(songTitle()));
    const QString path = QString::fromLocal8Bit(songPath().c_str());
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return map;
}

// org.mpris.MediaPlayer2: the program itself.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool Fullscreen READ fullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ fullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

  public:
    explicit RootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    // Answers both Fullscreen and CanSetFullscreen.
    bool fullscreen() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quarn"); }
    // The desktop entry's name without ".desktop".
    QString desktopEntry() const { return QStringLiteral(QUARN_APP_ID); }
    // Goes with OpenUri, which passes on local files and ignores other URLs.
    QStringList uriSchemes() const { return {QStringLiteral("file")}; }
    QStringList mimeTypes() const {
        return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"),
                QStringLiteral("application/x-quarn-song-list")};
    }

  public slots:
    void Raise() { raise(); }
    void Quit() { quit(); }
};

// org.mpris.MediaPlayer2.Player: the transport, as the window's buttons.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatusText)
    Q_PROPERTY(QString LoopStatus READ loopStatusText WRITE setLoopStatusText)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadataMap)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canNext)
    Q_PROPERTY(bool CanGoPrevious READ canPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canPlay)
    Q_PROPERTY(bool CanControl READ canControl)

  public:
    // `changed` runs within the bus call, after the request, so clients need not wait for the next
    // timer look to hear of its effect.
    PlayerAdaptor(QObject* parent, std::function<void()> changed)
        : QDBusAbstractAdaptor(parent), changed_(std::move(changed)) {}

    QString playbackStatusText() const { return statusText(playbackStatus()); }
    QString loopStatusText() const { return loopText(loopStatus()); }
    // An unknown text leaves the loop state alone. The callback still runs then, but sends nothing
    // unless something else has changed.
    void setLoopStatusText(const QString& text) {
        if (text == QLatin1String("None"))
            setLoopStatus(LoopStatus::None);
        else if (text == QLatin1String("Track"))
            setLoopStatus(LoopStatus::Track);
        else if (text == QLatin1String("Playlist"))
            setLoopStatus(LoopStatus::Playlist);
        changed_();
    }
    // Playback runs at the song's own speed; the user's tempo is a tempo,
    // not a rate.
    double rate() const { return 1.0; }
    // A written rate is dropped: the minimum and maximum are both 1.0, so no other rate is on
    // offer.
    void setRate(double) {}
    QVariantMap metadataMap() const { return metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const { return positionMicroseconds(); }
    bool canNext() const { return canGoNext(); }
    bool canPrevious() const { return canGoPrevious(); }
    bool canPlay() const { return songLoaded(); }
    bool canControl() const { return true; }

  public slots:
    void Next() { act(&next); }
    void Previous() { act(&previous); }
    void Pause() { act(&pause); }
    void PlayPause() { act(&playPause); }
    void Stop() { act(&stop); }
    void Play() { act(&play); }
    // By MPRIS the offset is relative and in microseconds, and a negative one goes back. If the
    // request moves seekCount, the callback also emits Seeked.
    void Seek(qlonglong offset) {
        seekBy(offset);
        changed_();
    }
    // The id is the one handed out in Metadata; it travels with the position because the song may
    // have changed since the client read it.
    void SetPosition(const QDBusObjectPath& id, qlonglong position) {
        setPosition(id.path().toStdString(), position);
        changed_();
    }
    void OpenUri(const QString& uri) {
        // Local files only, as the window takes them from a drop.
        const QUrl url(uri);
        if (url.isLocalFile()) openPath(url.toLocalFile().toLocal8Bit().toStdString());
        changed_();
    }

  signals:
    void Seeked(qlonglong position);

  private:
    void act(void (*request)()) {
        request();
        changed_();
    }
    std::function<void()> changed_;
};

// The object at /org/mpris/MediaPlayer2: what the bus was last told, and the
// watch that tells it what changed.
class Player : public QObject {
  public:
    Player() {
        // Made as a child of this object: that is how ExportAdaptors finds it, and how it is
        // deleted along with the object.
        new RootAdaptor(this);
        player_ = new PlayerAdaptor(this, [this] { tell(); });
        // Needs player_ set, as the snapshot reads through it. Taken before the timer starts, so
        // that the first look reports only what changed since.
        told_ = snapshot();
        seeks_ = seekCount();
        QObject::connect(&watch_, &QTimer::timeout, this, [this] { tell(); });
        watch_.start(kWatchMs);
    }

  private:
    // Position is left out on purpose: it moves on during playback and would cause a signal at
    // nearly each look. Clients read it when they need it and learn of jumps from Seeked.
    QVariantMap snapshot() const {
        QVariantMap map;
        map.insert(QStringLiteral("PlaybackStatus"), player_->playbackStatusText());
        map.insert(QStringLiteral("LoopStatus"), player_->loopStatusText());
        map.insert(QStringLiteral("Metadata"), player_->metadataMap());
        map.insert(QStringLiteral("CanGoNext"), player_->canNext());
        map.insert(QStringLiteral("CanGoPrevious"), player_->canPrevious());
        map.insert(QStringLiteral("CanPlay"), player_->canPlay());
        map.insert(QStringLiteral("CanPause"), player_->canPlay());
        map.insert(QStringLiteral("CanSeek"), player_->canPlay());
        return map;
    }

    // Whether two values are the same. Metadata holds an object path,
    // which is compared by its text.
    static bool same(const QVariant& a, const QVariant& b) {
        // A key missing from told_ yields an invalid variant, whose type differs here, so a new
        // property counts as changed.
        if (a.metaType() != b.metaType()) return false;
        if (a.metaType() == QMetaType::fromType<QDBusObjectPath>())
            return a.value<QDBusObjectPath>().path() == b.value<QDBusObjectPath>().path();
        if (a.metaType() != QMetaType::fromType<QVariantMap>()) return a == b;
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QVariantMap keeps its keys sorted, so equal key lists mean the same set, and the lookups
        // below find their entry in y. Loading the first song takes the keys from one to four and
        // ends here.
        if (x.keys() != y.keys()) return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!same(it.value(), y.value(it.key()))) return false;
        return true;
    }

    void tell() {
        const QVariantMap now = snapshot();
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!same(it.value(), told_.value(it.key()))) changed.insert(it.key(), it.value());
        // Replaced whole, whether or not a signal follows, so a change is reported once. A value
        // that changes and returns between two looks goes unnoticed.
        told_ = now;
        if (!changed.isEmpty()) {
            // Built by hand, since a Qt adaptor does not send PropertiesChanged when its
            // properties change.
            QDBusMessage signal = QDBusMessage::createSignal(
                QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"));
            // The last argument lists properties that changed without their value being sent; it
            // is empty because the values are in `changed`.
            signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
            QDBusConnection::sessionBus().send(signal);
        }
        const std::uint32_t seeks = seekCount();
        // Tested for inequality, so a wrap of the counter does no harm. Several seeks between two
        // looks give one Seeked with the latest position, sent after any new Metadata.
        if (seeks != seeks_) {
            seeks_ = seeks;
            emit player_->Seeked(positionMicroseconds());
        }
    }

    PlayerAdaptor* player_ = nullptr;
    QVariantMap told_;
    std::uint32_t seeks_ = 0;
    QTimer watch_;
};

// A session bus is there to be had: its address is given, or the user's
// bus socket exists. Without either no bus is started for us.
bool sessionBusGiven() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR at "/run/user/1000" this looks for "/run/user/1000/bus". It shows only
    // that the socket exists; startMpris still checks the connection.
    return runtime && *runtime && QFileInfo(QString::fromLocal8Bit(runtime) + "/bus").exists();
}

// Without queueing, a name held by another copy fails at once instead of being granted later,
// which lets startMpris go on to the name with the process id. An error reply counts as a failure
// too.
bool claim(QDBusConnection& bus, const QString& name) {
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

} // namespace

void startMpris() {
    if (!sessionBusGiven()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return;
    // Once a name is taken, nothing here deletes the player: it serves the bus until the process
    // ends.
    auto* player = new Player;
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), player,
                            QDBusConnection::ExportAdaptors)) {
        delete player;
        return;
    }
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.quarn");
    if (claim(bus, name)) return;
    if (claim(bus, name + QStringLiteral(".instance") + QString::number(getpid()))) return;
    // Neither name was granted, so the object leaves the bus before it is deleted; deleting it
    // also stops its timer.
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    delete player;
}

} // namespace desktop

// The moc output of the adaptors above (generated, so not a tree path).
#include <mpris.moc>
