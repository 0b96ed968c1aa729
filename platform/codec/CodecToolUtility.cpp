#include "platform/codec/CodecToolUtility.h"

#include <cstdint>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/codec/PeVersionInfo.h"

Q_LOGGING_CATEGORY(qivEncoderTool, "qiv.encoder.tool", QtInfoMsg)

namespace Qivx::Zel2::Codecs {

namespace {

// The version resource's documented code pages and languages, in the order
// they are tried.
constexpr std::uint16_t kCodePages[] = {0x0000, 0x03A4, 0x03B5, 0x03B6, 0x04B0, 0x04E2,
                                        0x04E3, 0x04E4, 0x04E5, 0x04E6, 0x04E7, 0x04E8};
constexpr std::uint16_t kExtraLanguages[] = {0x0804, 0x0807, 0x0809, 0x080A, 0x080C, 0x0810,
                                             0x0813, 0x0814, 0x0816, 0x081A, 0x0C0C, 0x100C};

std::vector<std::uint16_t> Languages()
{
    std::vector<std::uint16_t> languages;
    for (std::uint16_t language = 0x0401; language <= 0x0421; ++language)
        languages.push_back(language);
    languages.insert(languages.end(), std::begin(kExtraLanguages), std::end(kExtraLanguages));
    return languages;
}

std::string StringFileInfoPath(std::uint16_t language, std::uint16_t codePage, const std::string& key)
{
    char path[64];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\", language, codePage);
    return path + key;
}

// ELF's class and machine, for this platform's own programs and libraries.
int ElfMachine(const QByteArray& head)
{
    if (head.size() < 20 || !head.startsWith(QByteArray::fromHex("7f454c46")))
        return 0;
    const int elfClass = static_cast<std::uint8_t>(head.at(4));
    const int machine = static_cast<std::uint8_t>(head.at(18)) | static_cast<std::uint8_t>(head.at(19)) << 8;
    if (elfClass == 1 && machine == 3)
        return 332;
    if (elfClass == 2 && machine == 62)
        return 512;
    return 0;
}

// The most of a tool's unended line of standard error that waits for its
// end.
constexpr std::size_t kLongestHeldLine = 64 * 1024;

// The arguments as one line for the debug log; those with a blank quoted.
QString ArgumentText(const std::vector<std::string>& arguments)
{
    QString text;
    for (const std::string& argument : arguments) {
        const QString word = QString::fromStdString(argument);
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"') : word;
    }
    return text;
}

} // namespace

int CommandLineToolEncoderImpl::Execute(const QString& program, const std::vector<std::string>& arguments,
                                        const QString& argumentText, const Options& options)
{
    qCDebug(qivEncoderTool).noquote() << program + QLatin1Char('\n');
    qCDebug(qivEncoderTool).noquote() << argumentText + QLatin1Char('\n');
    Platform::ProcessRequest request;
    // The quotation marks are the log's; the program is run by its path.
    request.Program = program.mid(1, program.size() - 2).toStdString();
    request.Arguments = arguments;
    request.StandardInput = options.standardInput;
    request.TimeLimitMs = options.timeLimitMs;
    request.OnStandardOutput = [](const std::string& text) {
        qCDebug(qivEncoderTool).noquote() << "process stdout";
        qCDebug(qivEncoderTool).noquote() << tr(text.c_str());
    };
    // A read of the pipe holds whatever the tool had written by then: two
    // lines, or a part of one. The handler is given whole lines.
    std::string partLine;
    request.OnStandardError = [&options, &partLine](const std::string& text) {
        qCDebug(qivEncoderTool).noquote() << "process stderr";
        qCDebug(qivEncoderTool).noquote() << tr(text.c_str());
        if (!options.onStandardError)
            return;
        partLine += text;
        std::size_t begin = 0;
        for (std::size_t feed; (feed = partLine.find('\n', begin)) != std::string::npos; begin = feed + 1)
            options.onStandardError(partLine.substr(begin, feed + 1 - begin));
        partLine.erase(0, begin);
        // A tool that never ends its line is not held in memory without end.
        if (partLine.size() >= kLongestHeldLine) {
            options.onStandardError(partLine);
            partLine.clear();
        }
    };
    const Platform::ProcessResult result = Platform::RunProcess(request);
    if (!partLine.empty())
        options.onStandardError(partLine);
    if (options.result)
        *options.result = result;
    return result.Status == Platform::ProcessStatus::Finished ? result.ExitCode : -1;
}

namespace CodecToolUtility {

void JoinPath(std::string& buffer, const std::string& folder, const std::string& file, const std::string& separator)
{
    if (!buffer.empty())
        buffer += separator;
    buffer += folder;
    if (buffer.empty() || (buffer.back() != '/' && buffer.back() != '\\'))
        buffer += separator;
    buffer += file;
}

bool FileExists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

int GetExecutableMachine(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    if (const int elf = ElfMachine(file.peek(20)))
        return elf;
    file.close();
    Platform::PeVersionInfo::PeHeaders headers;
    if (!Platform::PeVersionInfo::ReadPeHeaders(path, headers))
        return 0;
    if (headers.machine == 0x014C && headers.magic == 0x010B)
        return 332;
    if (headers.machine == 0x8664 && headers.magic == 0x020B)
        return 512;
    return 0;
}

bool GetProductVersion(const std::string& path, std::string& version)
{
    version.clear();
    std::vector<std::uint8_t> resource;
    if (!Platform::PeVersionInfo::ReadVersionResource(path, resource))
        return false;
    std::vector<std::uint8_t> translations;
    bool isText = false;
    if (!Platform::PeVersionInfo::QueryValue(resource, "\\VarFileInfo\\Translation", translations, isText))
        return false;
    // An empty list: the tables alone are searched.
    std::uint32_t first = 0;
    if (translations.size() >= 4)
        first = translations[0] | translations[1] << 8 | translations[2] << 16 | std::uint32_t(translations[3]) << 24;
    QueryVersionString(version, std::vector<unsigned char>(resource.begin(), resource.end()), first, "ProductVersion");
    return true;
}

bool QueryVersionString(std::string& value, const std::vector<unsigned char>& resource, unsigned int translation,
                        const std::string& key)
{
    value.clear();
    const std::vector<std::uint8_t> bytes(resource.begin(), resource.end());
    const auto lookUp = [&](std::uint16_t language, std::uint16_t codePage) {
        std::vector<std::uint8_t> found;
        bool isText = false;
        if (!Platform::PeVersionInfo::QueryValue(bytes, StringFileInfoPath(language, codePage, key), found, isText))
            return false;
        value.assign(found.begin(), found.end());
        return true;
    };
    if (lookUp(static_cast<std::uint16_t>(translation & 0xFFFF), static_cast<std::uint16_t>(translation >> 16)))
        return true;
    const std::vector<std::uint16_t> languages = Languages();
    for (std::uint16_t codePage : kCodePages)
        for (std::uint16_t language : languages)
            if (lookUp(language, codePage))
                return true;
    return false;
}

bool SplitVersion(const std::string& version, std::string& major, std::string& minor, std::string& revision)
{
    if (version.empty())
        return false;
    std::string* parts[] = {&major, &minor, &revision};
    std::string current;
    int part = 0;
    for (const char c : version) {
        if (c != '.') {
            current += c;
            continue;
        }
        *parts[part] = current;
        current.clear();
        if (++part == 3)
            return true;
    }
    *parts[part] = current;
    return true;
}

int RunTool(const std::string& program, const std::vector<std::string>& arguments)
{
    return RunTool(program, arguments, {});
}

int RunTool(const std::string& program, const std::vector<std::string>& arguments,
            const CommandLineToolEncoderImpl::Options& options)
{
    CommandLineToolEncoderImpl tool;
    return tool.Execute(QLatin1Char('"') + QString::fromStdString(program) + QLatin1Char('"'), arguments,
                        ArgumentText(arguments), options);
}

} // namespace CodecToolUtility

} // namespace Qivx::Zel2::Codecs
