#pragma once

#include "audioplayerinterface.h"

#include <QIODevice>
#include <QStringList>

// Stands in for the media module where a test drives the positions itself: it logs what it is told
// and reports only what the test makes it report through its listener.
class FakePlayer : public AudioPlayer
{
public:
    explicit FakePlayer(Listener listener, QStringList *calls) : listener(std::move(listener)), m_calls(calls)
    {}
    ~FakePlayer() override { m_calls->append(QStringLiteral("disposed")); }

    void setFilePath(const QString &path) override { m_calls->append(QStringLiteral("file ") + path); }
    void setStream(QIODevice *stream) override
    {
        m_calls->append(QStringLiteral("stream"));
        streamed = stream->readAll();
    }
    void play() override
    {
        m_calls->append(QStringLiteral("play"));
        m_playing = true;
    }
    void pause() override
    {
        m_calls->append(QStringLiteral("pause"));
        m_playing = false;
    }
    void stop() override { m_calls->append(QStringLiteral("stop")); }
    void seek(qint64 ms) override { m_calls->append(QStringLiteral("seek %1").arg(ms)); }
    bool playing() const override { return m_playing; }
    ProcessingState processingState() const override { return ProcessingState::ready; }

    Listener listener;
    QByteArray streamed;

private:
    QStringList *m_calls;
    bool m_playing = false;
};

class FakePlayers : public AudioPlayerFactory
{
public:
    AudioPlayer *create(AudioPlayer::Listener listener) override
    {
        last = new FakePlayer(std::move(listener), &calls);
        return last;
    }
    QStringList calls;
    FakePlayer *last = nullptr;
};

// Plays nothing and says nothing, for a suite that looks at something other than playing.
class SilentPlayer : public AudioPlayer
{
public:
    void setFilePath(const QString &) override {}
    void setStream(QIODevice *) override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    void seek(qint64) override {}
    bool playing() const override { return false; }
    ProcessingState processingState() const override { return ProcessingState::ready; }
};

class SilentPlayers : public AudioPlayerFactory
{
public:
    AudioPlayer *create(AudioPlayer::Listener) override
    {
        ++made;
        return new SilentPlayer;
    }
    int made = 0;
};
