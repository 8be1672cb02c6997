/*
 * Reduces several sources to one call state. Both constructors go through adopt(), which takes
 * ownership and routes the sources' signals to update(). That method asks the sources afresh
 * instead of counting signals, so a repeated or late signal does no harm.
 */
#include "presence/callwatcher.h"

#include "presence/callsource.h"

#include <algorithm>

#if defined(Q_OS_LINUX)
#include "presence/camerawatcher.h"
#include "presence/microphonewatcher.h"
#elif defined(Q_OS_WIN)
#include "presence/consentstorewatcher_win.h"
#endif

namespace {

QList<CallSource *> platformSources()
{
#if defined(Q_OS_LINUX)
    return {new MicrophoneWatcher, new CameraWatcher};
#elif defined(Q_OS_WIN)
    return {new ConsentStoreWatcher};
#else
    return {};
#endif
}

} // namespace

CallWatcher::CallWatcher(QObject *parent)
    : QObject(parent)
{
    adopt(platformSources());
}

CallWatcher::CallWatcher(const QList<CallSource *> &watched, QObject *parent)
    : QObject(parent)
{
    adopt(watched);
}

void CallWatcher::adopt(const QList<CallSource *> &newSources)
{
    sources = newSources;
    for (CallSource *source : sources) {
        source->setParent(this);
        connect(source, &CallSource::inUseChanged, this, &CallWatcher::update);
    }
}

void CallWatcher::start()
{
    if (running)
        return;
    // Set first because a source may report from within its start(), and update() answers "no
    // call" while this is false.
    running = true;
    for (CallSource *source : sources)
        source->start();
    update();
}

void CallWatcher::stop()
{
    if (!running)
        return;
    // Cleared before the sources stop, so the first of them to report a change already ends the
    // call, whatever the others still say.
    running = false;
    for (CallSource *source : sources)
        source->stop();
    update();
}

void CallWatcher::update()
{
    const bool used = running && std::any_of(sources.cbegin(), sources.cend(),
                                             [](const CallSource *s) { return s->isInUse(); });
    if (used == inCall)
        return;
    inCall = used;
    emit inCallChanged(inCall);
}
