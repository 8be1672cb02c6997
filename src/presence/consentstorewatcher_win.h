#pragma once

#include "presence/callsource.h"

#include <memory>
#include <vector>

// Tells whether another program uses the microphone or the webcam, from the
// records Windows keeps for its privacy settings: under the capability access
// manager's consent store, the keys microphone and webcam below
//   HKCU\Software\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore
// hold a key per app (desktop programs below NonPackaged, named by their path
// with '#' for each backslash), whose value LastUsedTimeStop is 0 while the
// app uses the device.
//
// Watched with registry change notifications (RegNotifyChangeKeyValue on each
// capability's key and its subkeys), read in the GUI thread. Nudora's own
// executable is left out.
class ConsentStoreWatcher : public CallSource
{
public:
    explicit ConsentStoreWatcher(QObject *parent = nullptr);
    ~ConsentStoreWatcher() override;

    void start() override;
    void stop() override;

private:
    struct Capability;
    void check();

    std::vector<std::unique_ptr<Capability>> capabilities;
};
