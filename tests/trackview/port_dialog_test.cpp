// The port dialog on the window model, driven as a user would (rows clicked,
// Set or Cancel pressed), and the port chooser it refreshes.
#include "platform/gdi/gdi.h"
#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "platform/user/presenter.h"
#include "resources/quarn_resources.h"
#include "support/events.h"
#include "support/files.h"
#include "support/playback.h"
#include "support/presenters.h"
#include "support/view_controls.h"
#include "trackview/port_dialog.h"
#include "trackview/track_list.h"
#include "transport/transport.h"
#include "transport/transport_screen.h"

#include <gtest/gtest.h>

#include <functional>

using testrig::Rig;
using testsupport::note;
using testviews::itemsOf;
using testviews::textOf;
namespace pu = platform::user;

namespace {

// A private message the fixture posts to the dialog to run the test's script. It is taken before
// PORTBOX is called and so never reaches it.
constexpr UINT kScript = WM_USER + 1;

// What the user does once the dialog is up, and what it showed then.
std::function<void(HWND dialog)> userActions;
// A copy of the device rows and their selection, taken before the script acts, so that a test can
// check them after the dialog has closed.
std::vector<pu::ListItem> shownDevices;

// PORTBOX with a user in front of it: after the dialog has opened, the
// script runs from the dialog's own message loop.
INT_PTR scriptedPortBox(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kScript) {
        shownDevices = pu::ListItems(GetDlgItem(dialog, kPortListId));
        userActions(dialog);
        return TRUE;
    }
    const INT_PTR result = PORTBOX(dialog, msg, wParam, lParam);
    // Posted, not sent: the script runs only once the message loop fetches it, after PORTBOX has
    // handled WM_INITDIALOG and the list is filled.
    if (msg == WM_INITDIALOG) PostMessage(dialog, kScript, 0, 0);
    return result;
}

class PortDialog : public ::testing::Test {
  protected:
    // profilePath must point into the temporary directory before useDevices, which writes the
    // selection there.
    void SetUp() override {
        pu::RegisterDialogTemplate(portsDialog());
        profilePath = (dir / "quarn.ini").string();
        // As the program wires it: new ports redraw the track table.
        setTransportScreen({.tracksChanged = &RefreshTrackList});
    }
    // The ports, their table and the selection are globals, so they are reset for the next test.
    // ClosePorts comes before the table is cleared, because the table holds the handles to close.
    void TearDown() override {
        setTransportScreen({});
        ClosePorts();
        midiPorts = PortTable{};
        portSelection = 0;
        profilePath.clear();
    }
    // `failing` holds the numbers of devices that refuse to open. `stored` is a decimal bit mask
    // with bit d for device d: "5" is 1 + 4, devices 0 and 2. The rig and the profile value must
    // be in place before OpenPorts.
    void useDevices(int count, std::vector<int> failing, const char* stored) {
        rig = std::make_unique<Rig>(count, failing, false);
        WritePrivateProfileString("Config", "MidiOutPorts", stored, profilePath.c_str());
        OpenPorts();
    }
    // Returns the dialog's result, 1 after a successful Set and 0 after Cancel. DialogBox blocks
    // until the dialog ends, so a script may capture the test's locals by reference, but it must
    // end the dialog or run never returns.
    INT_PTR run(std::function<void(HWND)> actions) {
        userActions = std::move(actions);
        return DialogBox(nullptr, "PortsDlg", controls.window(), &scriptedPortBox);
    }
    // The mask as the profile holds it now, or an empty string if the key is missing.
    std::string stored() {
        char value[32] = {};
        GetPrivateProfileString("Config", "MidiOutPorts", "", value, sizeof value,
                                profilePath.c_str());
        return value;
    }
    static void click(HWND dialog, int id) { pu::UserClickButton(GetDlgItem(dialog, id)); }
    static void clickRow(HWND dialog, int row) {
        pu::UserClickListRow(GetDlgItem(dialog, kPortListId), row);
    }

    testviews::ViewControls controls;
    std::unique_ptr<Rig> rig;
    testsupport::TempDir dir{"quarn-ports"};
    RecordingPresenter boxes;
};

} // namespace

TEST_F(PortDialog, SetStoresTheNewSelectionAndOpensItsDevices) {
    useDevices(3, {}, "1");
    ASSERT_NE(midiPorts.handles[0], nullptr);
    const INT_PTR result = run([](HWND dialog) {
        clickRow(dialog, 2);
        clickRow(dialog, 0); // deselects device 0
        click(dialog, IDOK);
    });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(shownDevices.size(), 3u);
    EXPECT_EQ(shownDevices[0].text, "0: dev0");
    EXPECT_EQ(shownDevices[2].text, "2: dev2");
    EXPECT_TRUE(shownDevices[0].selected);
    EXPECT_FALSE(shownDevices[1].selected);
    EXPECT_FALSE(shownDevices[2].selected);

    // The mask was 1; row 2 adds 4 to make 5, and row 0 takes 1 away, which leaves 4.
    EXPECT_EQ(stored(), "4");
    EXPECT_EQ(portSelection, 4u);
    EXPECT_EQ(midiPorts.enabled[0], 0);
    EXPECT_EQ(midiPorts.enabled[2], 1);
    EXPECT_EQ(midiPorts.handles[0], nullptr);
    EXPECT_NE(midiPorts.handles[2], nullptr);
    // Device 0 was silenced before it closed.
    bool notesOff = false;
    // Controller 123 is All Notes Off; 0xB0 is a control change on channel 1.
    for (const testrig::Sent& s : rig->sent())
        notesOff = notesOff || (s.device == 0 && s.status() == 0xB0 && s.data1() == 123);
    EXPECT_TRUE(notesOff);
    // A modal dialog disables its owner while it is up; the owner must take input again
    // afterwards.
    EXPECT_TRUE(IsWindowEnabled(controls.window()));
}

TEST_F(PortDialog, CancelChangesNothing) {
    useDevices(2, {}, "1");
    HMIDIOUT open = midiPorts.handles[0];
    struct Case {
        const char* what;
        void (*cancel)(HWND dialog);
    };
    // Each way out must drop the pending click on row 1, which would have made the mask 3, and
    // leave device 0 on the same handle.
    for (Case c : {Case{"Cancel", [](HWND d) { click(d, IDCANCEL); }},
                   Case{"Escape", [](HWND d) { pu::UserKey(d, VK_ESCAPE); }},
                   Case{"close button", [](HWND d) { pu::UserClose(d); }}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run([&](HWND dialog) {
                      clickRow(dialog, 1);
                      c.cancel(dialog);
                  }),
                  0);
        EXPECT_EQ(stored(), "1");
        EXPECT_EQ(midiPorts.enabled[1], 0);
        EXPECT_EQ(midiPorts.handles[0], open);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PortDialog, TheDialogIsLightGreyButTheListKeepsTheSystemColours) {
    useDevices(1, {}, "1");
    INT_PTR button = 0, list = 0;
    COLORREF background = 0;
    run([&](HWND dialog) {
        HDC hdc = GetDC(dialog);
        // Asks the dialog as a control would before painting: the low word carries the control's
        // handle cut to 16 bits, the high word the kind of control.
        auto colour = [&](int id, UINT kind) {
            return SendMessage(
                dialog, WM_CTLCOLOR, reinterpret_cast<WPARAM>(hdc),
                MAKELPARAM(LOWORD(reinterpret_cast<std::uintptr_t>(GetDlgItem(dialog, id))), kind));
        };
        button = colour(IDOK, CTLCOLOR_BTN);
        // Read before the list is asked, since both queries share this device context and its
        // background colour.
        background = GetBkColor(hdc);
        list = colour(kPortListId, CTLCOLOR_LISTBOX);
        ReleaseDC(dialog, hdc);
        click(dialog, IDCANCEL);
    });
    EXPECT_EQ(button, reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH)));
    EXPECT_EQ(background, RGB(192, 192, 192));
    // No brush returned means the default colours apply.
    EXPECT_EQ(list, 0);
}

TEST_F(PortDialog, CancelAfterAFailedSetGivesBackWhatTheDialogOpenedWith) {
    useDevices(2, {1}, "1");
    // The note lasts 9600 ticks, so the song is still playing while the dialog is used.
    rig->load({note(0, 0x90, 60, 1), note(96 * 100, 0x80, 60, 0)}, {{}});
    StartPlayback();
    rig->run(10);
    bool openAfterSet = false;
    std::string storedAfterSet;
    EXPECT_EQ(run([&](HWND dialog) {
                  clickRow(dialog, 1);
                  click(dialog, IDOK);
                  openAfterSet = IsWindow(dialog) && IsWindowVisible(dialog);
                  storedAfterSet = stored();
                  click(dialog, IDCANCEL);
              }),
              0);
    EXPECT_TRUE(openAfterSet);
    // Set stores the new mask, 1 + 2, even though device 1 then fails to open; Cancel therefore
    // has to write the old one back.
    EXPECT_EQ(storedAfterSet, "3");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "opening Port 1: dev1\nthe device could not be started");
    // The profile, the selection and the open device as before the dialog;
    // the tracks play to the reopened device, and playback goes on.
    EXPECT_EQ(stored(), "1");
    // 0 although the profile holds 1: the selection returns to what it held before the dialog, not
    // to the stored mask.
    EXPECT_EQ(portSelection, 0u);
    EXPECT_EQ(midiPorts.enabled[0], 1);
    EXPECT_EQ(midiPorts.enabled[1], 0);
    ASSERT_NE(midiPorts.handles[0], nullptr);
    EXPECT_EQ(rig->tracks[0].portCount, 1);
    EXPECT_EQ(rig->tracks[0].ports[0], midiPorts.handles[0]);
    EXPECT_NE(loadShared(rig->song().timerId), 0u);
    StopPlayback();
}

TEST_F(PortDialog, CancelAfterAFailedSetNamesTheFailingDeviceOnlyOnce) {
    // Device 1 was open when the dialog opened and fails from then on.
    useDevices(2, {}, "3");
    // Replaced only after both devices have opened, so device 1 first fails when Set opens the
    // ports again.
    platform::UseTestMidiDevices({{"dev0", false}, {"dev1", true}});
    EXPECT_EQ(run([&](HWND dialog) {
                  click(dialog, IDOK);
                  click(dialog, IDCANCEL);
              }),
              0);
    // Cancel restores mask 3, which includes device 1 again, yet the user is told of the failure
    // just once, by Set.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "opening Port 1: dev1\nthe device could not be started");
    EXPECT_EQ(stored(), "3");
    EXPECT_NE(midiPorts.handles[0], nullptr);
}

TEST_F(PortDialog, ThePortChooserListsTheSelectedDevicesAndTheTracksGetThem) {
    useDevices(3, {}, "5");
    rig->load({note(0, 0x90, 60, 1)}, {{}, {}});
    FillPortCombo(portCombo);
    // Mask 5 leaves out device 1, so a row's position is not its device number: device 2 stands in
    // row 3.
    EXPECT_EQ(itemsOf(portCombo),
              (std::vector<std::string>{"  Port: 0, 2, ", " Mute", " 0: dev0", " 2: dev2"}));
    EXPECT_EQ(textOf(portCombo), "  Port: 0, 2, ");
    for (const TrackRecord& t : rig->tracks) {
        EXPECT_EQ(t.portCount, 2);
        EXPECT_EQ(t.ports[0], midiPorts.handles[0]);
        EXPECT_EQ(t.ports[1], midiPorts.handles[2]);
        // The handles are packed at the front without a gap for device 1, and the place after the
        // last one is null.
        EXPECT_EQ(t.ports[2], nullptr);
    }
    EXPECT_EQ(itemsOf(trackList).size(), 2u); // the table was rebuilt with the new ports

    // With mask 0 the tracks must lose their ports too, not keep handles from the earlier
    // selection.
    WritePrivateProfileString("Config", "MidiOutPorts", "0", profilePath.c_str());
    OpenPorts();
    FillPortCombo(portCombo);
    EXPECT_EQ(itemsOf(portCombo), (std::vector<std::string>{"  Port: None", " Mute"}));
    EXPECT_EQ(rig->tracks[1].portCount, 0);
}
