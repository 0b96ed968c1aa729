#include "build/encode/AacEncoderBridge.h"

#include <QFile>
#include <QLibrary>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "build/encode/EncoderCalls.h"
#include "platform/codec/CodecToolUtility.h"
#include "platform/process/ProcessRunner.h"
#include "runtime/wave/QivWaveStream.h"

namespace Qivx::Zel2::Codecs {

namespace {

// The library and what was resolved from it: once found, a function is kept
// for as long as its library is the one set. The call itself is made by a
// child process that loads the same file.
struct Bridge {
    std::mutex mutex;
    QLibrary* library = nullptr;
    AacCalcBufferSizeFunction calcBufferSize = nullptr;
    AacEncodeFunction encode = nullptr;
};

Bridge& TheBridge()
{
    static Bridge bridge;
    return bridge;
}

// The program that makes the library's one call in a process of its own:
// the call holds every sample and cannot be cut short, so a build that is
// being ended ends that process instead of waiting for it.
constexpr const char* kHostProgram = "QivKestoEncoderAac";

// Host exit codes before the library was called, and after it when the bytes
// could not be written.
constexpr int kHostUnreadableInput = 3;
constexpr int kHostUnwritableOutput = 4;

bool InputOpens(const std::string& path)
{
    WSTM_Initialize();
    const WstmHn handle = WSTM_OpenFileStream(path.c_str());
    if (handle)
        WSTM_Close(handle);
    WSTM_Finalize();
    return handle != nullptr;
}

// The library's answer from the host's "result <n>" line.
bool ParseResult(const std::string& output, std::int32_t& result)
{
    const std::size_t at = output.rfind("result ");
    if (at == std::string::npos)
        return false;
    char* end = nullptr;
    const long value = std::strtol(output.c_str() + at + 7, &end, 10);
    if (end == output.c_str() + at + 7)
        return false;
    result = static_cast<std::int32_t>(value);
    return true;
}

} // namespace

void SetAacEncoderLibrary(QLibrary* library)
{
    Bridge& bridge = TheBridge();
    std::lock_guard<std::mutex> lock(bridge.mutex);
    if (library != bridge.library) {
        // Addresses from another library may be gone with it.
        bridge.calcBufferSize = nullptr;
        bridge.encode = nullptr;
    }
    bridge.library = library;
}

int EncodeAacFile(const std::string& input, const std::string& output, std::int32_t first, std::int32_t channels,
                  std::int32_t third, std::int32_t fourth, std::int32_t fifth, std::uint64_t sixth,
                  EncoderMessageCallback callback, void* userData)
{
    Bridge& bridge = TheBridge();
    std::unique_lock<std::mutex> lock(bridge.mutex);
    if (!bridge.library) {
        ReportEncoderMessage(callback, userData, "can't load dylib");
        std::cerr << "can't load dylib" << std::endl;
        return -257;
    }
    if (!bridge.calcBufferSize)
        bridge.calcBufferSize =
            reinterpret_cast<AacCalcBufferSizeFunction>(bridge.library->resolve(kAacCalcBufferSizeName));
    if (!bridge.calcBufferSize) {
        ReportEncoderMessage(callback, userData, "can't load dylib : " + bridge.library->errorString().toStdString());
        std::cerr << "can't load " << kAacCalcBufferSizeName << std::endl;
        return -258;
    }
    if (!bridge.encode)
        bridge.encode = reinterpret_cast<AacEncodeFunction>(bridge.library->resolve(kAacEncodeName));
    if (!bridge.encode) {
        std::cerr << "can't load " << kAacEncodeName << std::endl;
        return -259;
    }
    // The child loads the same file; its functions were found here.
    const std::string libraryPath = bridge.library->fileName().toLocal8Bit().toStdString();
    lock.unlock();

    if (!InputOpens(input)) {
        std::cerr << "can't open " << input << std::endl;
        return -273;
    }

    const std::string program = JoinToolPath(GetEncoderPluginFolder(), kHostProgram);
    CommandLineToolEncoderImpl::Options options;
    options.standardInput = std::to_string(sixth) + "\n";
    // As long as the library takes: an hour of sound is minutes of work.
    options.timeLimitMs = -1;
    // What the host or the library says goes where the library's own
    // output went when it was called in this process.
    options.onStandardError = [](const std::string& text) { std::cerr << text << std::flush; };
    Platform::ProcessResult run;
    options.result = &run;
    CodecToolUtility::RunTool(program,
                              {libraryPath, input, output, std::to_string(first), std::to_string(channels),
                               std::to_string(third), std::to_string(fourth), std::to_string(fifth)},
                              options);
    std::int32_t result = 0;
    const bool answered = ParseResult(run.StandardOutput, result);
    // A process ended before it wrote the whole file leaves a part of one.
    if (run.Status != Platform::ProcessStatus::Finished)
        QFile::remove(QString::fromLocal8Bit(output.c_str()));
    switch (run.Status) {
    case Platform::ProcessStatus::Interrupted: ReportEncoderMessage(callback, userData, "Error: Interrupted"); break;
    case Platform::ProcessStatus::NotStarted:
    case Platform::ProcessStatus::Crashed:
    case Platform::ProcessStatus::TimedOut: ReportUnfinishedRun(callback, userData, program, run); break;
    case Platform::ProcessStatus::Finished:
        if (run.ExitCode == 0 && answered)
            return result;
        if (run.ExitCode == kHostUnreadableInput)
            return -273;
        // A file that is not there must not pass for an encode.
        if (run.ExitCode == kHostUnwritableOutput && answered)
            return result != 0 ? result : -1;
        ReportEncoderMessage(callback, userData, run.StandardOutput);
        return run.ExitCode != 0 ? run.ExitCode : -1;
    }
    return run.Code();
}

} // namespace Qivx::Zel2::Codecs
