// Audio export: songs rendered through the built-in synth into WAV, FLAC or
// Ogg Vorbis files, one quarn-play --render beside the program per song, so
// that the window keeps its own playback and stays responsive. The caller
// polls (a window timer) for the progress; Cancel ends the render and
// removes its partial file.
#pragma once

#include "platform/mmsystem/mmsystem.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct ExportJob {
    std::string song;
    std::string file;                // the format follows its extension
    std::vector<std::string> tracks; // quarn-play --track values: the user's track settings
};

class AudioExport {
  public:
    AudioExport() = default;
    ~AudioExport();
    AudioExport(const AudioExport&) = delete;
    AudioExport& operator=(const AudioExport&) = delete;

    // Starts the first job with the sound settings; false, with the reason
    // in failure(), when the render cannot start.
    bool start(std::vector<ExportJob> jobs, const platform::DeviceSettings& sound);
    // Takes in what the running render reported and starts the next job
    // when it has ended; false once every job has ended (or one failed).
    bool poll();
    // Ends the running render, removes its file and drops the jobs left.
    void cancel();

    bool running() const { return child_ > 0; }
    // The job that renders now, from 0, and the jobs in all.
    std::size_t jobIndex() const { return index_; }
    std::size_t jobCount() const { return jobs_.size(); }
    const ExportJob& job() const { return jobs_[index_ < jobs_.size() ? index_ : 0]; }
    // How far the running render is, 0 to 1, and the seconds it still
    // needs at its speed so far (negative: not known yet).
    double fraction() const { return fraction_; }
    double secondsLeft() const;
    // Why the export stopped short; empty while all goes well.
    const std::string& failure() const { return failure_; }

  private:
    bool startJob();
    void readOutput();
    void finishJob(int status);

    std::vector<ExportJob> jobs_;
    std::vector<std::string> soundOptions_;
    std::size_t index_ = 0;
    pid_t child_ = -1;
    int output_ = -1; // the render's standard output and error
    std::string pending_;
    std::string messages_;
    double fraction_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::string failure_;
};

// The quarn-play options for the sound settings of `sound`.
std::vector<std::string> soundOptions(const platform::DeviceSettings& sound);
