/*
 * Hands out the player factory: one set for testing wins, otherwise the playback module is asked
 * on each call.
 */
#include "audioplayer.h"

#include "modules.h"

namespace {

Module &playbackModule()
{
    static Module module("libkestrel-playback.so");
    return module;
}

AudioPlayerFactory *&testFactory()
{
    // Returned by reference, so an assignment through testFactory() changes what factory() finds
    // next.
    static AudioPlayerFactory *factory = nullptr;
    return factory;
}

} // namespace

AudioPlayerFactory *AudioPlayers::factory()
{
    if (testFactory())
        return testFactory();
    return playbackModule().instance<AudioPlayerFactory>();
}

void AudioPlayers::setFactoryForTesting(AudioPlayerFactory *factory)
{
    testFactory() = factory;
}

void AudioPlayers::setModulePathForTesting(const QString &path)
{
    playbackModule().setPathForTesting(path);
}
