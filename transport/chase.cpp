#include "transport/chase.h"

#include "shared/track_send.h"

#include <bitset>
#include <vector>

WORD chaseOption = 1;

namespace {

constexpr BYTE kBankMsb = 0;
constexpr BYTE kDataEntryMsb = 6;
constexpr BYTE kBankLsb = 32;
constexpr BYTE kDataEntryLsb = 38;
constexpr BYTE kNrpnLsb = 98;
constexpr BYTE kNrpnMsb = 99;
constexpr BYTE kRpnLsb = 100;
constexpr BYTE kRpnMsb = 101;
constexpr BYTE kResetAllControllers = 121;
constexpr int kMaxParameters = 16;

// Controllers whose value stays until changed. Data entry and the parameter
// numbers are kept per parameter instead; increments, portamento control
// and the channel mode messages are moments, not states.
bool holdsState(BYTE controller) {
    switch (controller) {
    case kDataEntryMsb:
    case kDataEntryLsb:
    case 84: // portamento control
    case 96: // data increment
    case 97: // data decrement
    case kNrpnLsb:
    case kNrpnMsb:
    case kRpnLsb:
    case kRpnMsb:
        return false;
    default:
        return controller < 120;
    }
}

// What Reset All Controllers sets back: modulation, expression, the pedals,
// pitch bend, pressure and the parameter selection.
bool resetByResetAll(BYTE controller) {
    return controller == 1 || controller == 11 || (controller >= 64 && controller <= 69);
}

// A registered (RPN) or non-registered (NRPN) parameter and its data entry.
struct Parameter {
    BYTE numberMsb; // kRpnMsb or kNrpnMsb: the controller that selects it
    BYTE msb;
    BYTE lsb;
    BYTE dataMsb;
    BYTE dataLsb;
    bool hasDataLsb;
};

struct ChannelState {
    std::uint16_t track;
    BYTE channel;
    std::bitset<128> held;
    BYTE value[128];
    int program = -1;
    int pressure = -1;
    int bendLsb = -1;
    int bendMsb = 0;
    // The parameter selected now: which kind (0 none), and its numbers.
    BYTE selected = 0;
    BYTE selectedMsb = 127;
    BYTE selectedLsb = 127;
    Parameter parameters[kMaxParameters];
    int parameterCount = 0;

    void controller(BYTE number, BYTE data) {
        if (number == kResetAllControllers) {
            for (int c = 0; c < 128; ++c)
                if (resetByResetAll(static_cast<BYTE>(c))) held.reset(static_cast<std::size_t>(c));
            pressure = bendLsb = -1;
            selected = 0;
            return;
        }
        if (number == kRpnMsb || number == kNrpnMsb) {
            select(number);
            selectedMsb = data;
        } else if (number == kRpnLsb || number == kNrpnLsb) {
            select(static_cast<BYTE>(number + 1));
            selectedLsb = data;
        } else if (number == kDataEntryMsb || number == kDataEntryLsb) {
            dataEntry(number, data);
        } else if (holdsState(number)) {
            held.set(number);
            value[number] = data;
        }
    }

  private:
    void select(BYTE kind) {
        if (selected != kind) selectedMsb = selectedLsb = 127;
        selected = kind;
    }
    void dataEntry(BYTE number, BYTE data) {
        if (selected == 0) return;
        Parameter* p = nullptr;
        for (int k = 0; k < parameterCount && !p; ++k) {
            Parameter& q = parameters[k];
            if (q.numberMsb == selected && q.msb == selectedMsb && q.lsb == selectedLsb) p = &q;
        }
        if (!p) {
            // Beyond the table the oldest parameter gives way.
            if (parameterCount == kMaxParameters) parameterCount = kMaxParameters - 1;
            p = &parameters[parameterCount++];
            *p = {selected, selectedMsb, selectedLsb, 0, 0, false};
        }
        if (number == kDataEntryMsb) {
            p->dataMsb = data;
            p->hasDataLsb = false;
        } else {
            p->dataLsb = data;
            p->hasDataLsb = true;
        }
    }
};

DWORD shortMessage(BYTE status, BYTE data1, BYTE data2 = 0) {
    return DWORD{status} | (DWORD{data1} << 8) | (DWORD{data2} << 16);
}

void sendState(const ChannelState& s, const TrackRecord& track) {
    const BYTE control = static_cast<BYTE>(0xB0 | s.channel);
    auto controller = [&](BYTE number, BYTE data) {
        sendToTrackPorts(track, shortMessage(control, number, data));
    };
    // The bank comes before the program that it selects from.
    for (BYTE bank : {kBankMsb, kBankLsb})
        if (s.held.test(bank)) controller(bank, s.value[bank]);
    if (s.program >= 0)
        sendToTrackPorts(
            track, shortMessage(static_cast<BYTE>(0xC0 | s.channel), static_cast<BYTE>(s.program)));
    for (BYTE c = 0; c < 128; ++c)
        if (c != kBankMsb && c != kBankLsb && s.held.test(c)) controller(c, s.value[c]);
    for (int k = 0; k < s.parameterCount; ++k) {
        const Parameter& p = s.parameters[k];
        controller(p.numberMsb, p.msb);
        controller(static_cast<BYTE>(p.numberMsb - 1), p.lsb);
        controller(kDataEntryMsb, p.dataMsb);
        if (p.hasDataLsb) controller(kDataEntryLsb, p.dataLsb);
    }
    if (s.selected != 0) {
        controller(s.selected, s.selectedMsb);
        controller(static_cast<BYTE>(s.selected - 1), s.selectedLsb);
    }
    if (s.bendLsb >= 0)
        sendToTrackPorts(track,
                         shortMessage(static_cast<BYTE>(0xE0 | s.channel),
                                      static_cast<BYTE>(s.bendLsb), static_cast<BYTE>(s.bendMsb)));
    if (s.pressure >= 0)
        sendToTrackPorts(track, shortMessage(static_cast<BYTE>(0xD0 | s.channel),
                                             static_cast<BYTE>(s.pressure)));
}

} // namespace

void ChaseControllers(const SongHeader& song, std::uint32_t index) {
    if (!song.eventList || !song.trackTable) return;
    if (index > song.lastEventIndex + 1) index = song.lastEventIndex + 1;
    const std::uint16_t trackCount = song.trackCount;
    // The state of each (track, channel as sent) pair, in order of first use.
    std::vector<int> slot(std::size_t{trackCount} * 16, -1);
    std::vector<ChannelState> states;
    for (std::uint32_t i = 0; i < index; ++i) {
        const SeqEvent& event = song.eventList[i];
        // Notes and polyphonic pressure are not chased; 0xFF is a tempo entry.
        if (event.status < 0xB0 || event.status >= 0xF0 || event.track >= trackCount) continue;
        const TrackRecord& track = song.trackTable[event.track];
        if (loadShared(track.portCount) <= 0) continue; // muted
        const DWORD message = trackMessage(track, event);
        const BYTE channel = message & 0x0F;
        const BYTE data1 = (message >> 8) & 0xFF;
        const BYTE data2 = (message >> 16) & 0xFF;
        int& k = slot[std::size_t{event.track} * 16 + channel];
        if (k < 0) {
            k = static_cast<int>(states.size());
            states.emplace_back();
            states.back().track = event.track;
            states.back().channel = channel;
        }
        ChannelState& s = states[static_cast<std::size_t>(k)];
        switch (message & 0xF0) {
        case 0xB0:
            s.controller(data1, data2);
            break;
        case 0xC0:
            s.program = data1;
            break;
        case 0xD0:
            s.pressure = data1;
            break;
        default: // 0xE0
            s.bendLsb = data1;
            s.bendMsb = data2;
            break;
        }
    }
    for (const ChannelState& s : states)
        sendState(s, song.trackTable[s.track]);
}
