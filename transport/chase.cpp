#include "transport/chase.h"

#include "shared/short_message.h"
#include "shared/track_send.h"

#include <bitset>
#include <vector>

WORD chaseOption = 1;

namespace {

constexpr BYTE kBankMsb = kControllerBankMsb;
constexpr BYTE kBankLsb = kControllerBankLsb;
constexpr BYTE kDataEntryMsb = kControllerDataEntryMsb;
constexpr BYTE kDataEntryLsb = kControllerDataEntryLsb;
constexpr BYTE kNrpnLsb = kControllerNrpnLsb;
constexpr BYTE kNrpnMsb = kControllerNrpnMsb;
constexpr BYTE kRpnLsb = kControllerRpnLsb;
constexpr BYTE kRpnMsb = kControllerRpnMsb;
constexpr int kMaxParameters = 16;

// Controllers whose value stays until changed. Data entry and the parameter
// numbers are kept per parameter instead; increments, portamento control
// and the channel mode messages are moments, not states.
bool holdsState(BYTE controller) {
    switch (controller) {
    case kDataEntryMsb:
    case kDataEntryLsb:
    case kControllerPortamentoControl:
    case kControllerDataIncrement:
    case kControllerDataDecrement:
    case kNrpnLsb:
    case kNrpnMsb:
    case kRpnLsb:
    case kRpnMsb:
        return false;
    default:
        return controller < kControllerFirstMode;
    }
}

// What Reset All Controllers sets back: modulation, expression, the pedals,
// pitch bend, pressure and the parameter selection.
bool resetByResetAll(BYTE controller) {
    return controller == kControllerModulation || controller == kControllerExpression ||
           (controller >= kControllerSustain && controller <= kControllerHold2);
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
        if (number == kControllerResetAll) {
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

    // One chased message (its status, data 1 and data 2 as it goes out).
    void apply(DWORD message) {
        switch (statusOf(message) & 0xF0) {
        case kControlChange:
            controller(data1Of(message), data2Of(message));
            break;
        case kProgramChange:
            program = data1Of(message);
            break;
        case kChannelPressure:
            pressure = data1Of(message);
            break;
        default: // kPitchBend
            bendLsb = data1Of(message);
            bendMsb = data2Of(message);
            break;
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

// Sends the state `s` of `channel` to one output.
void sendState(const ChannelState& s, HMIDIOUT handle, BYTE channel) {
    auto send = [&](BYTE type, BYTE data1, BYTE data2 = 0) {
        midiOutShortMsg(handle, channelMessage(type, channel, data1, data2));
    };
    auto controller = [&](BYTE number, BYTE data) { send(kControlChange, number, data); };
    // The bank comes before the program that it selects from.
    for (BYTE bank : {kBankMsb, kBankLsb})
        if (s.held.test(bank)) controller(bank, s.value[bank]);
    if (s.program >= 0) send(kProgramChange, static_cast<BYTE>(s.program));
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
        send(kPitchBend, static_cast<BYTE>(s.bendLsb), static_cast<BYTE>(s.bendMsb));
    if (s.pressure >= 0) send(kChannelPressure, static_cast<BYTE>(s.pressure));
}

// The state of each channel of each output, as the chased messages left it:
// whichever track sent a message, the last one to an output's channel rules
// there, as it did on the device.
class ChaseTable {
  public:
    // The places of the tracks' ports are found once: the ports change
    // only on the window thread, which runs the chase.
    explicit ChaseTable(const SongHeader& song) : ports_(song.trackCount) {
        for (std::size_t track = 0; track < ports_.size(); ++track) {
            const TrackRecord& t = song.trackTable[track];
            int portCount = loadShared(t.portCount);
            if (portCount > kMaxPorts) portCount = kMaxPorts;
            for (int k = 0; k < portCount; ++k)
                if (HMIDIOUT handle = loadShared(t.ports[k]))
                    ports_[track].push_back(placeOf(handle));
        }
    }

    // A message of track `track` as it goes out (overrides applied): it
    // reaches each of the track's ports.
    void add(std::uint16_t track, DWORD message) {
        const BYTE channel = statusOf(message) & 0x0F;
        for (std::size_t h : ports_[track])
            stateOf(h, channel).apply(message);
    }

    // Sends each state, in the order of first use.
    void send() const {
        for (const Output& o : outputs_)
            sendState(o.state, handles_[o.handle], o.channel);
    }

  private:
    struct Output {
        std::size_t handle; // place in handles_
        BYTE channel;
        ChannelState state;
    };

    std::size_t placeOf(HMIDIOUT handle) {
        std::size_t h = 0;
        while (h < handles_.size() && handles_[h] != handle)
            ++h;
        if (h == handles_.size()) {
            handles_.push_back(handle);
            slots_.resize(slots_.size() + 16, -1);
        }
        return h;
    }

    ChannelState& stateOf(std::size_t handle, BYTE channel) {
        int slot = slots_[handle * 16 + channel];
        if (slot < 0) [[unlikely]]
            slot = newOutput(handle, channel);
        return outputs_[static_cast<std::size_t>(slot)].state;
    }

    int newOutput(std::size_t handle, BYTE channel) {
        const int slot = static_cast<int>(outputs_.size());
        slots_[handle * 16 + channel] = slot;
        outputs_.push_back(Output{handle, channel, {}});
        return slot;
    }

    std::vector<std::vector<std::size_t>> ports_; // per track: places in handles_
    std::vector<HMIDIOUT> handles_;
    std::vector<int> slots_; // per handle and channel: the place in outputs_, or -1
    std::vector<Output> outputs_;
};

// Adds the chased messages of the entries before `index`, of every track or
// only of track `only` (when not negative).
void chaseEntries(ChaseTable& table, const SongHeader& song, std::uint32_t index, int only) {
    if (index > song.lastEventIndex + 1) index = song.lastEventIndex + 1;
    for (std::uint32_t i = 0; i < index; ++i) {
        const SeqEvent& event = song.eventList[i];
        // Notes and polyphonic pressure are not chased; 0xFF is a tempo entry.
        if (event.status < kControlChange || event.status >= 0xF0 || event.track >= song.trackCount)
            continue;
        if (only >= 0 && event.track != only) continue;
        table.add(event.track, trackMessage(song.trackTable[event.track], event));
    }
}

} // namespace

void ChaseControllers(const SongHeader& song, std::uint32_t index) {
    if (!song.eventList || !song.trackTable) return;
    ChaseTable table(song);
    chaseEntries(table, song, index, -1);
    table.send();
}

void ChaseTrack(const SongHeader& song, std::uint32_t index, int track) {
    if (!song.eventList || !song.trackTable || track < 0 || track >= song.trackCount) return;
    const TrackRecord& t = song.trackTable[track];
    const int channel = loadShared(t.channel) - 1;
    if (channel < 0) return;
    ChaseTable table(song);
    chaseEntries(table, song, index, track);
    // The user's patch, volume and pan sound on the track although no entry
    // before `index` may carry them. A patch is the user's also when the song
    // has no program change for it to replace.
    auto add = [&](DWORD message) { table.add(static_cast<std::uint16_t>(track), message); };
    const std::int16_t patchChanges = loadShared(t.patchChanges);
    const BYTE patch = loadShared(t.patch);
    if (patchChanges < 0 || (patchChanges == 0 && patch <= 127))
        add(channelMessage(kProgramChange, channel, patch));
    if (loadShared(t.volumeChanges) < 0)
        add(channelMessage(kControlChange, channel, kControllerVolume, loadShared(t.volume)));
    if (loadShared(t.panChanges) < 0)
        add(channelMessage(kControlChange, channel, kControllerPan, loadShared(t.pan)));
    table.send();
}
