#include "build/orchestration/KfBuildRecordText.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <QCoreApplication>

#include "build/encode/SourceDigestMemo.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/QivTime.h"
#include "platform/file/ReadingFile.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::BuildRecordText {

std::string Escaped(const std::string& value)
{
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r')
            text += '\\';
        text += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
    return text;
}

bool Unescaped(std::string_view text, std::string& value)
{
    // Most values hold no escape.
    if (text.find('\\') == std::string_view::npos) {
        value.assign(text);
        return true;
    }
    value.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        const char c = text[i];
        if (c != '\\' && c != 't' && c != 'n' && c != 'r')
            return false;
        value += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : '\\';
    }
    return true;
}

std::string_view StampChars(const Platform::FileStamp& stamp, StampRoom& room)
{
    char* at = room.data();
    char* const end = room.data() + room.size();
    const auto add = [&](auto value) {
        at = std::to_chars(at, end, value).ptr;
        if (at < end)
            *at++ = '\t';
    };
    add(stamp.Device);
    add(stamp.Inode);
    add(stamp.Size);
    add(stamp.ModifiedNs);
    add(stamp.ChangedNs);
    return std::string_view(room.data(), static_cast<std::size_t>(at - room.data()) - 1);
}

std::string StampText(const Platform::FileStamp& stamp)
{
    StampRoom room;
    return std::string(StampChars(stamp, room));
}

std::string ReadRecordFile(const std::string& path)
{
    std::string text;
    std::string why;
    if (!Platform::ReadWholeFile(path, 1ULL << 30, text, why))
        return {};
    return text;
}

std::string NormalPath(const std::string& path)
{
    // A path without a doubled slash or a "." or ".." part is its own normal
    // form: a build names many such files, and the general form costs a
    // path object and its parts each.
    bool plain = !path.empty();
    for (std::size_t from = 0; plain && from <= path.size();) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string_view part(path.data() + from, slash - from);
        plain = part != "." && part != ".." && (!part.empty() || from == 0 || slash == path.size());
        from = slash + 1;
    }
    if (plain)
        return path;
    return path.empty() ? std::string() : std::filesystem::path(path).lexically_normal().generic_string();
}

std::string RealPath(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    return error ? NormalPath(path) : real.generic_string();
}

std::string FolderRealPaths::Of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
    if (slash == 0 || name.empty() || name == "." || name == "..")
        return RealPath(path);
    const std::string folder = path.substr(0, slash);
    auto found = folders_.find(folder);
    if (found == folders_.end())
        found = folders_.emplace(folder, RealPath(folder)).first;
    std::string real = found->second;
    if (real.empty() || real.back() != '/')
        real += '/';
    real += name;
    return real;
}

bool ProgramText(std::string& text)
{
    Platform::FileStamp program;
    const std::string path = QCoreApplication::applicationFilePath().toStdString();
    if (path.empty() || !Platform::ReadFileStamp(path, program))
        return false;
    text = path + '\t' + std::to_string(program.Size) + '\t' + std::to_string(program.ModifiedNs);
    return true;
}

std::vector<std::pair<std::string, std::string>> FileDigests(const std::string& memoFile,
                                                             std::vector<std::string> files,
                                                             std::vector<std::string> quick)
{
    const auto sortedOnce = [](std::vector<std::string>& list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    sortedOnce(files);
    sortedOnce(quick);
    std::vector<std::pair<std::string, SourceDigestMemo::Kind>> all;
    all.reserve(files.size() + quick.size());
    for (std::string& file : quick)
        if (!std::binary_search(files.begin(), files.end(), file))
            all.emplace_back(std::move(file), SourceDigestMemo::Kind::Quick);
    for (std::string& file : files)
        all.emplace_back(std::move(file), SourceDigestMemo::Kind::Md5);
    std::sort(all.begin(), all.end());
    SourceDigestMemo memo;
    memo.Attach(memoFile);
    std::vector<std::pair<std::string, std::string>> digests;
    for (auto& [file, kind] : all) {
        Platform::FileStamp stamp;
        std::string digest = Platform::ReadFileStamp(file, stamp) ? memo.Get(file, kind) : std::string("-");
        digests.emplace_back(std::move(file), std::move(digest));
    }
    memo.Save();
    return digests;
}

const std::string* MaterialFileOf(const Selka::Selka2Object* object)
{
    if (const auto* waveform = dynamic_cast<const KfCore::KfOoWaveform*>(object))
        return &waveform->GetSrcFileAbsolutePath();
    // A MIDI cue's commands and timing are read from its file.
    if (const auto* midi = dynamic_cast<const KfCore::KfOoMIDI*>(object))
        return &midi->GetMidiPath();
    return nullptr;
}

std::string ValueText(const Selka::Selka2Object* object, const Reflection::Field& field)
{
    if (field.GetTypeInfo() == TypeInfoOfTime())
        return std::to_string(field.GetValue<qiv_time>(object).GetSeconds());
    // The converter's text reads back bit for bit, numbers of every kind too.
    return Selka::Selka2Converter::ToString(object, field);
}

bool SetValueText(Selka::Selka2Object* object, const Reflection::Field& field, const std::string& text)
{
    if (field.GetTypeInfo() != TypeInfoOfTime())
        return Selka::Selka2Converter::Convert(object, field, text);
    long long seconds = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc() || at != end)
        return false;
    field.SetValue(object, qiv_time(seconds));
    return true;
}

std::vector<const Reflection::Field*> SettableValueFields(const ClassTypeInfo& record)
{
    std::vector<const Reflection::Field*> fields;
    const auto& references = record.GetReferenceFields();
    for (const std::string& key : record.GetFieldNames(true)) {
        const Reflection::Field& field = record.GetField(key);
        if (key != "OoUniqId" && field.HasGetter() && field.HasSetter() &&
            std::find(references.begin(), references.end(), &field) == references.end())
            fields.push_back(&field);
    }
    return fields;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::BuildRecordText
