// The port dialog "PortsDlg" and the main window's port chooser.
#pragma once

#include "platform/user/user.h"

// The dialog's list box of devices (several may be selected).
constexpr int kPortListId = 102;

// Dialog procedure of "PortsDlg": lists the devices with the selected ones
// marked; Set stores the selection (profile Config/MidiOutPorts) and opens
// the devices again, closing the dialog with 1 when they all opened (else it
// stays open); Cancel closes it with 0 and changes nothing.
INT_PTR PORTBOX(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Fills the port chooser: item 0 the summary of the selected devices, item
// 1 " Mute", then one item per selected device; gives every track of the
// loaded song the selected devices.
void FillPortCombo(HWND combo);
// The devices in use and their summary in the port chooser, the tracks'
// ports left as they are.
void ListPortsInCombo(HWND combo);
