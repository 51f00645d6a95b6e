/*
 * Renders songs one after another, each in a quarn-play child process that reports back through a
 * pipe. start() stores the jobs and sound options and launches the first job; repeated poll()
 * calls drain the pipe, reap the child once it has ended and launch the next. index_ names the job
 * at work, and child_ and output_ are set and cleared together, so a positive child_ also means an
 * open pipe. A failed job stops the queue and leaves its reason in failure_.
 */
#include "app/audio_export.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// quarn-play beside the running program.
std::string renderTool() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating null, so the length comes from n. On failure the path stays
    // empty and the result is ./quarn-play.
    std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/quarn-play";
}

std::string optionName(const char* key) {
    std::string option = "-";
    for (const char* c = key; *c; ++c) {
        // A capital becomes a dash and its small letter: "RoomSize" would give "--room-size". The
        // second leading dash comes from the first capital, so a key has to begin with one.
        if (*c >= 'A' && *c <= 'Z') option += '-';
        option += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    }
    return option;
}

} // namespace

std::vector<std::string> soundOptions(const platform::DeviceSettings& sound) {
    std::vector<std::string> options;
    if (!sound.soundFont.empty()) options.push_back("--soundfont=" + sound.soundFont);
    for (const platform::SoundKey& key : platform::kSoundKeys) {
        const double value = platform::SoundValue(sound, key);
        // Seventeen significant digits carry a double over exactly; the longest such text, 24
        // characters, fits.
        char text[32];
        if (key.flag)
            std::snprintf(text, sizeof text, "%s", value != 0 ? "on" : "off");
        else
            std::snprintf(text, sizeof text, "%.17g", value);
        // quarn-play names SynthGain --gain.
        const std::string name =
            key.number == &platform::DeviceSettings::synthGain ? "--gain" : optionName(key.name);
        options.push_back(name + "=" + text);
    }
    return options;
}

AudioExport::~AudioExport() {
    cancel();
}

bool AudioExport::start(std::vector<ExportJob> jobs, const platform::DeviceSettings& sound) {
    // A child still running has to go first: overwriting child_ and output_ would lose track of it
    // and its pipe.
    cancel();
    jobs_ = std::move(jobs);
    soundOptions_ = soundOptions(sound);
    index_ = 0;
    failure_.clear();
    return !jobs_.empty() && startJob();
}

bool AudioExport::startJob() {
    const ExportJob& job = jobs_[index_];
    std::vector<std::string> args = {renderTool(), "--midi-api=none", "--quiet", "--progress",
                                     "--render=" + job.file};
    args.insert(args.end(), soundOptions_.begin(), soundOptions_.end());
    for (const std::string& track : job.tracks)
        args.push_back("--track=" + track);
    args.push_back("--");
    args.push_back(job.song);
    // argv points into the strings of args, so args must not change before the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the child; the dup2 copies on its output
    // and error stay open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        failure_ = std::string("cannot start the render: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (error != 0) {
        ::close(pipeEnds[0]);
        failure_ = "cannot start " + args[0] + ": " + std::strerror(error);
        return false;
    }
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    child_ = pid;
    output_ = pipeEnds[0];
    pending_.clear();
    messages_.clear();
    fraction_ = 0;
    started_ = std::chrono::steady_clock::now();
    return true;
}

// "progress DONE TOTAL" lines give the fraction; other lines are what the
// render had to say, kept for a failure.
void AudioExport::readOutput() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;)
        pending_.append(buffer, static_cast<std::size_t>(n));
    // Only whole lines are taken: "progress 3" waits in pending_ until "0 100" and a newline
    // arrive, and then counts as 0.3.
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        unsigned long done = 0, total = 0;
        if (std::sscanf(line.c_str(), "progress %lu %lu", &done, &total) == 2) {
            if (total > 0) fraction_ = std::min(1.0, static_cast<double>(done) / total);
        } else {
            messages_ += line + "\n";
        }
    }
}

void AudioExport::finishJob(int status) {
    // The child has ended, but its last lines may still be in the pipe, so they are read before it
    // closes.
    readOutput();
    ::close(output_);
    output_ = -1;
    child_ = -1;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        failure_ = jobs_[index_].song + " could not be exported";
        if (!messages_.empty()) failure_ += ":\n" + messages_;
        ::unlink(jobs_[index_].file.c_str());
    }
}

bool AudioExport::poll() {
    if (child_ <= 0) return false;
    // Draining on each poll keeps a talkative child from blocking on a full pipe.
    readOutput();
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) != child_) return true;
    finishJob(status);
    // On failure index_ stays at the failed job; after the last success it equals jobs_.size().
    if (!failure_.empty() || ++index_ >= jobs_.size()) return false;
    return startJob();
}

void AudioExport::cancel() {
    // The test also guards kill, which takes 0 or -1 as a whole group of processes.
    if (child_ <= 0) return;
    // A second signal tells quarn-play not to let the render ring out.
    ::kill(child_, SIGTERM);
    ::kill(child_, SIGTERM);
    int status = 0;
    ::waitpid(child_, &status, 0);
    ::close(output_);
    output_ = -1;
    child_ = -1;
    ::unlink(jobs_[index_].file.c_str());
    // Finished jobs stay: cancelling at index 2 of 5 leaves two.
    jobs_.resize(index_);
}

double AudioExport::secondsLeft() const {
    if (fraction_ <= 0) return -1;
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // 10 seconds spent at a fraction of 0.25 give 10 * 0.75 / 0.25 = 30 seconds left.
    return spent * (1 - fraction_) / fraction_;
}
