#include "build/encode/EncoderCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <algorithm>
#include <mutex>

#include "build/encode/AacEncoderBridge.h"
#include "framework/utilities/FileUtility.h"
#include "platform/codec/CodecToolUtility.h"
#include "platform/process/ProcessRunner.h"

namespace Qivx::Zel2::Codecs {

using Qivx::SprockQt::FileUtility;

namespace {

constexpr const char* kAacLibraryName = "QivAACEncoder";
constexpr const char* kHeVagLibraryFile = "vagconv2.so";

std::mutex gFolderMutex;
std::string gFolderOverride;

void Report(EncoderMessageCallback callback, const std::string& text)
{
    if (callback != nullptr) {
        callback(nullptr, text.c_str());
    }
}

// Runs one of our encoder programs; the key (when any) goes on standard input.
// `trailing` follows the key option.
int RunEncoderProgram(const std::string& program, std::vector<std::string> arguments, std::uint64_t key,
                      EncoderMessageCallback callback, const std::vector<std::string>& trailing = {})
{
    CommandLineToolEncoderImpl::Options options;
    if (key != 0) {
        arguments.push_back("-k");
        arguments.push_back("-");
        options.standardInput = std::to_string(key) + "\n";
    }
    arguments.insert(arguments.end(), trailing.begin(), trailing.end());
    options.timeLimitMs = GetEncoderTimeLimitMs();
    options.onStandardError = [callback](const std::string& text) { Report(callback, text); };
    Qivx::Platform::ProcessResult result;
    options.result = &result;
    CodecToolUtility::RunTool(program, arguments, options);
    ReportUnfinishedRun(callback, nullptr, program, result);
    if (result.Status == Qivx::Platform::ProcessStatus::Finished && result.ExitCode != 0) {
        Report(callback, result.StandardOutput);
    }
    return result.Code();
}

} // namespace

// Never destroyed, and its libraries never unloaded: what an encoder library
// keeps for its process (the codec's tables, among them) would be left
// behind unreferenced, and a library object deleted after Qt's own teardown
// at exit would reach freed state.
EncoderLibraryRegistry& EncoderLibraryRegistry::Instance()
{
    static EncoderLibraryRegistry* registry = new EncoderLibraryRegistry;
    return *registry;
}

void EncoderLibraryRegistry::Load()
{
    std::string folder = GetEncoderPluginFolder();
    std::string aac = JoinToolPath(folder, std::string(kAacLibraryName) + ".so");
    if (FileUtility::Exists(aac)) {
        mAacPath = std::move(aac);
    }
    std::unique_ptr<EncoderDescription> heVag = CreateEncoderDescription(JoinToolPath(folder, kHeVagLibraryFile));
    if (heVag->Found && heVag->Is64Bit) {
        auto library = std::make_unique<QLibrary>(QString::fromStdString(heVag->Path));
        if (library->load()) {
            heVag->EntryPoints.Init = reinterpret_cast<int (*)(int)>(library->resolve("sceVagConvertInit"));
            heVag->EntryPoints.Convert =
                reinterpret_cast<int (*)(const short*, unsigned char*, int)>(library->resolve("sceVagConvert"));
            heVag->EntryPoints.Finish = reinterpret_cast<int (*)(unsigned char*)>(library->resolve("sceVagConvertFin"));
            mLibraries.push_back(std::move(library));
        }
    }
    mDescriptions.push_back(std::move(heVag));
}

QLibrary* EncoderLibraryRegistry::AacLibrary() const
{
    // Asked before the registry was loaded: the load that comes later still
    // finds the library.
    if (mAacPath.empty()) {
        return nullptr;
    }
    std::call_once(mAacOnce, [this] {
        auto library = std::make_unique<QLibrary>(QString::fromStdString(mAacPath));
        if (library->load()) {
            mAac = std::move(library);
        }
    });
    return mAac.get();
}

bool EncoderLibraryRegistry::IsLibraryLoaded(const std::string& name) const
{
    if (name == kAacLibraryName) {
        return AacLibrary() != nullptr;
    }
    return std::any_of(mLibraries.begin(), mLibraries.end(), [&](const auto& library) {
        return QFileInfo(library->fileName()).completeBaseName().toStdString() == name;
    });
}

QLibrary* EncoderLibraryRegistry::FindLibrary(const std::string& text) const
{
    for (const auto& library : mLibraries) {
        if (QFileInfo(library->fileName()).completeBaseName().contains(QString::fromStdString(text))) {
            return library.get();
        }
    }
    return !text.empty() && QLatin1String(kAacLibraryName).contains(QString::fromStdString(text)) ? AacLibrary()
                                                                                             : nullptr;
}

const EncoderDescription* EncoderLibraryRegistry::FindDescription(std::uint32_t codecNumber) const
{
    for (const auto& description : mDescriptions) {
        if (description->CodecNumber == codecNumber) {
            return description.get();
        }
    }
    return nullptr;
}

void LoadEncoderLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { EncoderLibraryRegistry::Instance().Load(); });
}

void SetEncoderPluginFolder(const std::string& folder)
{
    std::lock_guard lock(gFolderMutex);
    gFolderOverride = folder;
}

std::string GetEncoderPluginFolder()
{
    {
        std::lock_guard lock(gFolderMutex);
        if (!gFolderOverride.empty()) {
            return gFolderOverride;
        }
    }
    if (QCoreApplication::instance() != nullptr) {
        std::string installed = FileUtility::GetApplicationBaseDirectory() + "/plugins/Encoder";
        if (QDir(QString::fromStdString(installed)).exists()) {
            return installed;
        }
    }
#ifdef QIV_ENCODER_BUILD_FOLDER
    return QIV_ENCODER_BUILD_FOLDER;
#else
    return QDir(QDir::currentPath()).absoluteFilePath("plugins/Encoder").toStdString();
#endif
}

std::unique_ptr<EncoderDescription> CreateEncoderDescription(const std::string& libraryPath)
{
    auto description = std::make_unique<EncoderDescription>();
    description->Name = "HE-VAG";
    description->CodecNumber = 9;
    description->Path = libraryPath;
    description->Found = FileUtility::Exists(libraryPath);
    if (description->Found) {
        description->Is64Bit = CodecToolUtility::GetExecutableMachine(libraryPath) == 512;
    }
    return description;
}

int EncodeZel(const std::string& input, const std::string& output, const ZELEncodeParameters& parameters,
              std::uint64_t key, EncoderMessageCallback callback)
{
    std::vector<std::string> arguments{"-i", input, "-o", output};
    if (parameters.CutAfterLoopEnd) {
        arguments.push_back("-c");
    }
    arguments.insert(arguments.end(),
                     {"-ls", std::to_string(parameters.LoopStart), "-le", std::to_string(parameters.LoopEnd)});
    return RunEncoderProgram(JoinToolPath(GetEncoderPluginFolder(), "QivKestoEncoderZel"), std::move(arguments), key,
                             callback);
}

int EncodeXpa(const std::string& input, const std::string& output, const XPAEncodeParameters& parameters,
              std::uint64_t key, EncoderMessageCallback callback)
{
    std::string program =
        JoinToolPath(GetEncoderPluginFolder(), parameters.Lite ? "QivKestoEncoderXpaLite" : "QivKestoEncoderXpa");
    if (!Qivx::Platform::IsExecutableFile(program)) {
        Report(callback, "Error: Not Found " + program + NotFoundReason(program));
        return -1;
    }
    std::vector<std::string> arguments{"-i", input, "-o", output, "-q", std::to_string(parameters.QualityCode)};
    if (parameters.CutOff) {
        arguments.insert(arguments.end(), {"-c", std::to_string(parameters.CutOffFrequency)});
    }
    if (parameters.Loop) {
        arguments.insert(arguments.end(),
                         {"-lo", std::to_string(parameters.LoopStart), "-ll", std::to_string(parameters.LoopLength)});
    }
    std::vector<std::string> trailing;
    if (parameters.Ambisonic) {
        trailing.push_back("-a");
    }
    return RunEncoderProgram(program, std::move(arguments), key, callback, trailing);
}

int EncodeAac(const std::string& input, const std::string& output, const AACEncodeParameters& parameters,
              std::uint64_t key, EncoderMessageCallback callback, void* context)
{
    SetAacEncoderLibrary(EncoderLibraryRegistry::Instance().FindLibrary(kAacLibraryName));
    return EncodeAacFile(input, output, parameters.QualityCode, parameters.ChannelCount, parameters.SamplingRate,
                         parameters.LoopStart, parameters.LoopEnd, key, callback, context);
}

int EncodeAtrac9(const std::string& input, const std::string& output,
                 const QivKestoCodecAtrac9EncodeParameters& parameters, std::uint64_t, EncoderMessageCallback callback,
                 void* context)
{
    QivKestoCodecAtrac9 codec;
    codec.SetToolFolder(GetEncoderPluginFolder());
    return codec.Encode(input, output, parameters, callback, context);
}

int EncodeOpus(const std::string& input, const std::string& output, const QivKestoCodecOpusEncodeParameters& parameters,
               std::uint64_t, EncoderMessageCallback callback, void* context)
{
    QivKestoCodecOpus codec;
    codec.SetToolFolder(GetEncoderPluginFolder());
    return codec.Encode(input, output, parameters, callback, context);
}

int EncodeHeVag(const std::string& input, const std::string& output, QivKestoCodecHeVagEncodeParameters& parameters,
                std::uint64_t, EncoderMessageCallback callback, void* context)
{
    const EncoderDescription* description = EncoderLibraryRegistry::Instance().FindDescription(9);
    if (description == nullptr || !description->Found) {
        if (callback != nullptr) {
            std::string text = "Not Found HE-VAG Encoder(vagconv2.dll). path: " +
                (description != nullptr ? description->Path : std::string());
            callback(context, text.c_str());
        }
        return 5;
    }
    if (!description->Is64Bit) {
        if (callback != nullptr) {
            callback(context,
                     "HE-VAG Encoder (vagconv2.dll) is a 32-bit operating system. Please use 64-bit HE-VAG "
                     "Encoder.");
        }
        return 6;
    }
    parameters.EntryPoints = &description->EntryPoints;
    QivKestoCodecHeVag codec;
    codec.SetToolFolder(GetEncoderPluginFolder());
    return codec.Encode(input, output, parameters, callback, context);
}

int EncodeWav(const std::string& input, const std::string& output, const QivKestoCodecWavEncodeParameters& parameters,
              EncoderMessageCallback callback)
{
    QivKestoCodecWav codec;
    return codec.Encode(input, output, parameters, callback, nullptr);
}

} // namespace Qivx::Zel2::Codecs
