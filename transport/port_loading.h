// Devices that prepare themselves after they open (the built-in synth
// loading its SoundFont on a thread of its own). The window never waits for
// them: Start and Resume asked meanwhile wait with a busy cursor, and a
// window timer watches the devices until every one is ready.
#pragma once

#include <string>

// Whether an open, selected device still prepares itself.
bool PortsLoading();
// Starts the window timer that watches the devices, when one still loads
// and a screen is there to show it (the window program).
void watchLoadingPorts();
// True when `action` has to wait for the devices: it then runs once they
// are ready (only the last one asked).
bool deferUntilPortsReady(void (*action)());
// The watching timer's step: names what went wrong (a SoundFont that could
// not be loaded), drops devices that failed for good, and once nothing
// loads, shows the ports as they are and runs the action that waited.
void portsLoadingTick();
// Once nothing loads any more, `done` gets what went wrong meanwhile (the
// text the message showed, empty when all loaded); once, the last one set.
void whenPortsLoaded(void (*done)(const std::string& problems));
// Forgets an action that waited (Stop was pressed meanwhile).
void cancelDeferredStart();
