#include "playbacksession.h"

#include "manager.h"

PlaybackSession::PlaybackSession(const REC_ITEM &item, PlayerSource players, QObject *parent)
    : QObject(parent), m_item(item), m_players(std::move(players))
{}

PlaybackSession::~PlaybackSession()
{
    // The player goes first: none of its reports may reach a half-destroyed session.
    m_player.reset();
    // Recorded talk stays on disk no longer than the session that plays it.
    if (!m_amrPath.isEmpty())
        RecordingFiles::remove(m_amrPath);
    if (!m_recordingPath.isEmpty())
        RecordingFiles::remove(m_recordingPath);
}

bool PlaybackSession::preparing() const
{
    return m_stage == Stage::begun || m_stage == Stage::downloading || m_stage == Stage::converting;
}

bool PlaybackSession::downloaded() const
{
    return m_stage == Stage::converting || m_stage == Stage::ready || m_stage == Stage::conversionFailed;
}

const Recording &PlaybackSession::recording() const
{
    static const Recording none;
    return m_recording ? *m_recording : none;
}

QString PlaybackSession::totalText() const
{
    return m_recording ? m_recording->totalText() : QString::fromLatin1(RecordingText::unknownLength);
}

bool PlaybackSession::begin()
{
    const std::optional<QString> folder = RecordingFiles::privateFolder(&m_error);
    if (!folder) {
        setStage(Stage::folderFailed);
        return false;
    }
    m_recordingPath = RecordingFiles::recordingPath(*folder, m_item.gid);
    m_amrPath = RecordingFiles::amrPath(*folder, m_item.gid);
    // Another day of the same group left its files under these names.
    RecordingFiles::remove(m_recordingPath);
    RecordingFiles::remove(m_amrPath);
    setStage(Stage::begun);
    return true;
}

void PlaybackSession::fetch()
{
    if (m_stage != Stage::begun)
        return;
    setStage(Stage::downloading);
    Manager::downloadOctetFromURL(
        m_item.dlurl, m_recordingPath, m_item.fsize, this,
        [this](int percent) { Q_EMIT downloadProgress(percent); },
        [this](bool ok) {
            if (!ok) {
                setStage(Stage::downloadFailed);
                return;
            }
            setStage(Stage::converting);
            convert();
        });
}

void PlaybackSession::setStage(Stage stage)
{
    m_stage = stage;
    Q_EMIT stageChanged(stage);
}

void PlaybackSession::convert()
{
    std::optional<QByteArray> file = RecordingFiles::readPrivate(m_recordingPath, &m_error);
    if (!file) {
        setStage(Stage::conversionFailed);
        return;
    }
    m_recording = Recording::read(*file);
    file.reset();
    if (!RecordingFiles::writePrivate(m_amrPath, m_recording->amr, &m_error)) {
        setStage(Stage::conversionFailed);
        return;
    }
    setStage(Stage::ready);
    startPlayer();
}

void PlaybackSession::startPlayer()
{
    if (!m_player) {
        AudioPlayerFactory *factory = m_players ? m_players() : nullptr;
        if (!factory) {
            Q_EMIT playerFailed(QStringLiteral("the audio player cannot be loaded"));
            return;
        }
        AudioPlayer::Listener listener;
        listener.processingStateChanged = [this](AudioPlayer::ProcessingState state) {
            onProcessingState(state);
        };
        listener.playerStateChanged = [this](bool playing, AudioPlayer::ProcessingState state) {
            m_playing = playing && state != AudioPlayer::ProcessingState::completed;
            Q_EMIT playerChanged();
        };
        listener.positionChanged = [this](qint64 ms) { setPosition(ms + m_streamStartMs); };
        listener.failed = [this](const QString &text) { Q_EMIT playerFailed(text); };
        listener.silent = [this] {
            m_silent = true;
            Q_EMIT playerChanged();
        };
        m_player.reset(factory->create(std::move(listener)));
    }
    m_player->setFilePath(m_amrPath);
    m_player->play();
    Q_EMIT playerChanged();
}

void PlaybackSession::onProcessingState(AudioPlayer::ProcessingState state)
{
    using State = AudioPlayer::ProcessingState;
    switch (state) {
    case State::idle:
    case State::loading:
    case State::buffering:
        m_playing = false;
        break;
    case State::ready:
        // Ready also follows a seek while paused, which must not enable pause.
        m_playing = m_player->playing();
        break;
    case State::completed:
        m_playing = false;
        m_positionMs = 0;
        rewind();
        m_player->pause();
        Q_EMIT positionChanged();
        break;
    }
    Q_EMIT playerChanged();
}

void PlaybackSession::setPlaying(bool playing)
{
    if (!m_player)
        return;
    if (playing)
        m_player->play();
    else
        m_player->pause();
    m_playing = playing;
    Q_EMIT playerChanged();
}

void PlaybackSession::play()
{
    if (m_player)
        m_player->play();
}

void PlaybackSession::pause()
{
    if (m_player)
        m_player->pause();
}

void PlaybackSession::stop()
{
    if (!m_player)
        return;
    m_player->pause();
    m_player->stop();
}

void PlaybackSession::showAt(qint64 positionMs)
{
    setPosition(positionMs);
}

void PlaybackSession::seekAndPlay(qint64 positionMs)
{
    if (!m_player)
        return;
    streamFrom(positionMs);
    m_player->play();
}

void PlaybackSession::setPosition(qint64 positionMs)
{
    m_positionMs = positionMs;
    // Past the last block the block heard stays the last one heard.
    if (recording().blockAt(positionMs))
        m_heardBlock = positionMs / Recording::blockMs;
    Q_EMIT positionChanged();
}

// The platform's AMR parser may lose the frame sync when it seeks into the file and end the
// stream instead; a stream that starts at the block's boundary plays from exactly there.
void PlaybackSession::streamFrom(qint64 positionMs)
{
    const Recording &played = recording();
    const qsizetype block = qBound<qint64>(0, positionMs / Recording::blockMs, played.blockCount());
    if (block == 0) {
        rewind();
        return;
    }
    auto stream = std::make_unique<AmrStreamFrom>(played.amr, block);
    m_player->setStream(stream.get());
    // The stream it played until now may go only once the player has let go of it.
    m_stream = std::move(stream);
    m_streamStartMs = block * Recording::blockMs;
}

void PlaybackSession::rewind()
{
    if (m_streamStartMs == 0) {
        m_player->seek(0);
        return;
    }
    m_player->setFilePath(m_amrPath);
    m_stream.reset();
    m_streamStartMs = 0;
}
