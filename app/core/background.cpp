/*
 * Hands out one process-wide pool, built on the first call.
 */
#include "background.h"

QThreadPool *backgroundPool()
{
    static QThreadPool pool;
    return &pool;
}
