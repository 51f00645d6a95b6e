// MIDI output ports: opening and closing the selected devices, the port
// table, and handing the open devices to every track.
#pragma once

#include "shared/records.h"

// The program's one port table.
extern PortTable midiPorts;
// The selection the port dialog last built (bit i = device i), 0 at start.
extern DWORD portSelection;

// Opens every selected device; 1 when all opened, 0 after a failure. A
// device that fails is named with the reason and counts as not selected
// (in memory only); the others stay open.
int OpenPorts();
// Opens the devices of `mask` (bit i = device i) as OpenPorts does; a device
// that fails is named in a message unless it is `alreadyNamed`.
int OpenPortsOf(DWORD mask, int alreadyNamed = -1);
// Whether device `device` is selected, open and still there: what the
// summaries count and the tracks get.
bool PortInUse(int device);
// Closes the selected devices that went away while open (MidiOutLost); they
// count as not selected, and every track keeps its other ports. Returns
// the devices dropped (bit i = device i).
DWORD DropLostPorts();
// Silences and closes every open device.
void ClosePorts();
// Gives every track of the loaded song the handles of all devices in use.
void assignTrackPorts();
// The same, then the screen's tracksChanged step (the track table is drawn
// again).
void AssignPortsToTracks();
