#pragma once

#include <QObject>

// One thing that can tell whether another program uses a microphone or a
// camera: the sound server, the camera nodes, the system's consent records.
// A source is silent until start(); stop() drops what it watches and, if it
// was in use, reports inUseChanged(false). start() and stop() may be called
// in any order and any number of times.
class CallSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isInUse() const { return inUse; }

    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    // Emitted only on a change.
    void inUseChanged(bool inUse);

protected:
    void setInUse(bool used);

private:
    bool inUse = false;
};
