#pragma once

#include "audioplayerinterface.h"

// The console's side: the loaded module.
namespace AudioPlayers {
// The player module's factory, loading it on the first call; nothing when it cannot be loaded.
AudioPlayerFactory *factory();
// Tests: players come from this factory instead of the module (nullptr restores the module).
void setFactoryForTesting(AudioPlayerFactory *factory);
// Tests: look only here for the module (an empty path restores the normal search).
void setModulePathForTesting(const QString &path);
} // namespace AudioPlayers
