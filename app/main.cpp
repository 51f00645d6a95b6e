// quarn: the MIDI file player's window program.
#include "app/handoff.h"
#include "app/win_main.h"
#include "desktop/activation.h"
#include "desktop/mpris.h"
#include "platform/kernel/instance_channel.h"
#include "platform/qt/presenter.h"
#include "platform/user/end_session.h"
#include "resources/quarn_resources.h"
#include "transport/panic.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char* const kUsage = "Usage: quarn [--dump-windows FILE] [SONG...]\n"
                           "       quarn --play-stop | --next\n"
                           "Plays Standard MIDI Files in the Quarn window. The first SONG is\n"
                           "loaded at start, the others are added to the song list.\n"
                           "\n"
                           "  --dump-windows FILE  when the window closes, write its window\n"
                           "                       tree to FILE\n"
                           "  --play-stop          the running copy's Start/Stop button\n"
                           "  --next               the running copy's Next button\n"
                           "  --help               show this help\n"
                           "  --version            show the version\n";

std::string currentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// SIGTERM, SIGHUP and SIGINT end the session as the desktop's end of session
// does: every modal loop ends, playback stops and the ports close, then the
// window closes, so the placement and the last song are saved. The request
// is a flag the message loops check, so a full message queue cannot lose it,
// and one that comes before the window is there takes effect once it is. A
// second signal ends at once, after All Notes Off to every open device.
void startSignalThread(sigset_t signals) {
    std::thread([signals] {
        pthread_setname_np(pthread_self(), "signals");
        int sig = 0;
        sigwait(&signals, &sig);
        platform::user::RequestEndSession();
        sigwait(&signals, &sig);
        AllNotesOff();
        std::_Exit(128 + sig);
    }).detach();
}

// Hands the songs to a running copy, or becomes the running copy. The exit
// status when this copy is to end now, else -1. A copy that cannot use the
// channel runs by itself and tells the user why in its window; one whose
// songs the running copy refused runs with them by itself.
int handOff(const CommandLine& commandLine, std::unique_ptr<platform::InstanceServer>* server) {
    std::string folder, reason;
    platform::InstanceRole role = platform::InstanceRole::Alone;
    if (platform::InstanceFolder(&folder, &reason))
        role = platform::ClaimOrHandOff(folder,
                                        withDesktopFields(commandLine.songs, commandLine.requests,
                                                          std::getenv("XDG_ACTIVATION_TOKEN"),
                                                          std::getenv("DESKTOP_STARTUP_ID")),
                                        server, &reason);
    switch (role) {
    case platform::InstanceRole::Running:
        return -1;
    case platform::InstanceRole::HandedOff:
        return 0;
    case platform::InstanceRole::Refused:
        // Opened here, the songs' own window names what it cannot take.
        std::fprintf(stderr, "quarn: %s; this copy opens them\n", reason.c_str());
        return -1;
    case platform::InstanceRole::Alone:
        break;
    }
    std::fprintf(stderr, "quarn: %s; this copy does not take songs from later starts\n",
                 reason.c_str());
    handOffsUnavailable(reason);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--") break;
        if (std::string(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::string(argv[i]) == "--version") {
            std::printf("quarn %s\n", QUARN_VERSION);
            return 0;
        }
    }
    CommandLine commandLine;
    std::string error;
    if (!parseCommandLine(argc, argv, currentDirectory(), &commandLine, &error)) {
        std::fprintf(stderr, "quarn: %s\nTry 'quarn --help'.\n", error.c_str());
        return 2;
    }

    std::unique_ptr<platform::InstanceServer> server;
    if (const int status = handOff(commandLine, &server); status >= 0) return status;

    // Block the stop signals before any thread starts, so that only the
    // signal thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!platform::qt::Install(argc, argv)) {
        platform::qt::ReportNoDisplay();
        return platform::qt::kExitNoDisplay;
    }
    registerQuarnResources();
    startSignalThread(signals);
    beginHandOffs();
    desktop::startMpris();
    setActivationStep(&desktop::activateFromSecondStart);
    if (server) server->start(&receiveHandOff);
    const int status = WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL);
    if (server) server->close();
    return status;
}
