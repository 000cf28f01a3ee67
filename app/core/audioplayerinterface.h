#pragma once

#include <QtPlugin>

#include <functional>

class QIODevice;
class QString;

// The media stack lives in a module of its own, opened when the first playback page needs it, so
// that the console starts without loading it. This is all the console sees of the player.
class AudioPlayer
{
public:
    enum class ProcessingState
    {
        idle,
        loading,
        buffering,
        ready,
        completed,
    };

    // The player's reports. They arrive from the event loop, never from inside a call to the
    // player, and stop when the player is deleted.
    struct Listener
    {
        std::function<void(ProcessingState state)> processingStateChanged;
        std::function<void(bool playing, ProcessingState state)> playerStateChanged;
        std::function<void(qint64 positionMs)> positionChanged;
        // The file cannot be played; text says why.
        std::function<void(const QString &text)> failed;
        // There is no sound device to play to: the file plays, but nothing can be heard.
        std::function<void()> silent;
    };

    virtual ~AudioPlayer() = default;

    virtual void setFilePath(const QString &path) = 0;
    // Plays an AMR stream instead; it stays the caller's and must outlive the player's use of it.
    virtual void setStream(QIODevice *stream) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;

    virtual bool playing() const = 0;
    virtual ProcessingState processingState() const = 0;
};

class AudioPlayerFactory
{
public:
    virtual ~AudioPlayerFactory() = default;

    // A player without a file; deleting it ends the playback.
    virtual AudioPlayer *create(AudioPlayer::Listener listener) = 0;
};

#define KestrelAudioPlayerFactory_iid "org.kestrel.console.AudioPlayerFactory/1"
Q_DECLARE_INTERFACE(AudioPlayerFactory, KestrelAudioPlayerFactory_iid)
