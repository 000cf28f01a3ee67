#include "audioplayerinterface.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>
#include <QUrl>

namespace {

using ProcessingState = AudioPlayer::ProcessingState;

ProcessingState processingOf(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadingMedia:
        return ProcessingState::loading;
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
        return ProcessingState::buffering;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return ProcessingState::ready;
    case QMediaPlayer::EndOfMedia:
        return ProcessingState::completed;
    // A source that cannot be played reads as idle, just like no source; the error text travels
    // separately, through the failed callback.
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::InvalidMedia:
        break;
    }
    return ProcessingState::idle;
}

class MediaAudioPlayer : public QObject, public AudioPlayer
{
public:
    explicit MediaAudioPlayer(Listener listener) : m_listener(std::move(listener))
    {
        // Without an output the stream fails, even on a machine with no sound card.
        m_player.setAudioOutput(&m_output);
        // On such a machine it plays in silence: the page says so rather than the log alone.
        if (QMediaDevices::audioOutputs().isEmpty()) {
            QTimer::singleShot(0, this, [this] {
                if (m_listener.silent)
                    m_listener.silent();
            });
        }
        // Queued, so a report never runs inside a call the page makes, and none arrives once this
        // object is gone.
        connect(
            &m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this] {
                if (m_listener.processingStateChanged)
                    m_listener.processingStateChanged(processingState());
            },
            Qt::QueuedConnection);
        connect(
            &m_player, &QMediaPlayer::playbackStateChanged, this,
            [this] {
                if (m_listener.playerStateChanged)
                    m_listener.playerStateChanged(playing(), processingState());
            },
            Qt::QueuedConnection);
        connect(
            &m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 position) {
                if (m_listener.positionChanged)
                    m_listener.positionChanged(position);
            },
            Qt::QueuedConnection);
        connect(
            &m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) {
                if (m_listener.failed)
                    m_listener.failed(text);
            },
            Qt::QueuedConnection);
    }

    ~MediaAudioPlayer() override
    {
        // The player reports its teardown; nobody listens any more.
        m_player.disconnect(this);
        m_player.stop();
    }

    void setFilePath(const QString &path) override { m_player.setSource(QUrl::fromLocalFile(path)); }
    // The name only tells the media stack what kind of stream it is.
    void setStream(QIODevice *stream) override
    {
        // The media player does not take ownership: the stream has to stay open and alive for as
        // long as it is the source.
        m_player.setSourceDevice(stream, QUrl(QStringLiteral("stream.amr")));
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }

    // This is the playback state, not proof of sound: it can be true while processingState() says
    // buffering.
    bool playing() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    ProcessingState processingState() const override { return processingOf(m_player.mediaStatus()); }

private:
    // Callbacks may be left empty; each is tested before it is called.
    Listener m_listener;
    // Declared before the player, so it is destroyed after it: the player holds a plain pointer to
    // this output.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

} // namespace

class MediaAudioPlayerFactory : public QObject, public AudioPlayerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KestrelAudioPlayerFactory_iid)
    Q_INTERFACES(AudioPlayerFactory)
public:
    AudioPlayer *create(AudioPlayer::Listener listener) override
    {
        // The player has no parent and the factory keeps no pointer to it, so the caller owns it.
        return new MediaAudioPlayer(std::move(listener));
    }
};

#include "audioplayerplugin.moc"
