#pragma once

#include "audioplayerinterface.h"
#include "recording.h"
#include "records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One group's recording of one day on its way to the operator's ears: downloaded into the private
// folder, read into its blocks, written as the AMR file the player plays, and played, seeks
// included. It owns both files and removes them when it goes, its player first. Its reports are
// signals; it needs no window.
class PlaybackSession : public QObject
{
    Q_OBJECT

public:
    enum class Stage
    {
        idle,
        // The files another day of the group left are gone; the download comes next.
        begun,
        downloading,
        // Downloaded: reading the blocks and writing the AMR file.
        converting,
        // The AMR file is written and handed to the player.
        ready,
        folderFailed,
        downloadFailed,
        conversionFailed,
    };
    Q_ENUM(Stage)

    // Where the player comes from once the AMR file is ready; nothing when it cannot be loaded.
    using PlayerSource = std::function<AudioPlayerFactory *()>;

    PlaybackSession(const REC_ITEM &item, PlayerSource players, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // Makes sure of the private folder and clears the group's files of an earlier day; false, with
    // the stage folderFailed, when the folder cannot be had.
    bool begin();
    // The download, the conversion and the start of playing, reported as stages. After begin().
    void fetch();

    Stage stage() const { return m_stage; }
    // A toast of its own is up meanwhile.
    bool preparing() const;
    // The file came whole: playing may be offered, even when the conversion then failed.
    bool downloaded() const;
    // Why the folder or the conversion failed.
    const QString &error() const { return m_error; }
    // Empty until the download has been read.
    const Recording &recording() const;
    // "-:-:-" until the download has been read.
    QString totalText() const;
    QString amrPath() const { return m_amrPath; }

    bool hasPlayer() const { return m_player != nullptr; }
    // As the play and pause buttons show it.
    bool playing() const { return m_playing; }
    // There is no sound device: it plays, but nothing can be heard.
    bool silent() const { return m_silent; }
    // Where playback stands in the whole recording, as reported last or as shown by showAt().
    qint64 positionMs() const { return m_positionMs; }
    // The block heard last; a position past the last block keeps it.
    std::optional<qsizetype> heardBlock() const { return m_heardBlock; }

    // As the buttons ask: playing() follows at once, before the player reports, so that the second
    // press of a double click finds its button disabled.
    void setPlaying(bool playing);
    void play();
    void pause();
    // Leaving: the player pauses, then stops.
    void stop();
    // Shows a place without going there, as a drag does while the handle moves.
    void showAt(qint64 positionMs);
    // Plays on from a place: from the start of its block, counted in the whole recording.
    void seekAndPlay(qint64 positionMs);

Q_SIGNALS:
    void stageChanged(PlaybackSession::Stage stage);
    void downloadProgress(int percent);
    // A player came, or whether it plays or can be heard changed.
    void playerChanged();
    void positionChanged();
    void playerFailed(const QString &text);

private:
    void setStage(Stage stage);
    void convert();
    void startPlayer();
    void onProcessingState(AudioPlayer::ProcessingState state);
    void setPosition(qint64 positionMs);
    void streamFrom(qint64 positionMs);
    void rewind();

    const REC_ITEM m_item;
    const PlayerSource m_players;
    Stage m_stage = Stage::idle;
    QString m_error;
    QString m_recordingPath;
    QString m_amrPath;
    std::optional<Recording> m_recording;

    // Declared before the player, so that it goes after it.
    std::unique_ptr<AmrStreamFrom> m_stream;
    // Where the stream the player plays starts in the whole recording; its positions count from there.
    qint64 m_streamStartMs = 0;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_playing = false;
    bool m_silent = false;
    qint64 m_positionMs = 0;
    std::optional<qsizetype> m_heardBlock;
};
