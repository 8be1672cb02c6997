/*
 * Stores a source's state before signalling it, so receivers that ask isInUse() get the new value.
 */
#include "presence/callsource.h"

void CallSource::setInUse(bool used)
{
    if (used == inUse)
        return;
    inUse = used;
    emit inUseChanged(inUse);
}
