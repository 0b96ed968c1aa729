#include "build/orchestration/KfBuildRecordText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <QCoreApplication>

#include "build/encode/SourceDigestMemo.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2FieldValue.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "platform/file/ReadingFile.h"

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

std::string StampText(const Platform::FileStamp& s)
{
    return std::to_string(s.Device) + '\t' + std::to_string(s.Inode) + '\t' + std::to_string(s.Size) + '\t' +
           std::to_string(s.ModifiedNs) + '\t' + std::to_string(s.ChangedNs);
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
                                                             std::vector<std::string> files)
{
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    SourceDigestMemo memo;
    memo.Attach(memoFile);
    std::vector<std::pair<std::string, std::string>> digests;
    for (std::string& file : files) {
        Platform::FileStamp stamp;
        std::string digest = Platform::ReadFileStamp(file, stamp) ? memo.Get(file) : std::string("-");
        digests.emplace_back(std::move(file), std::move(digest));
    }
    memo.Save();
    return digests;
}

namespace {

template <class T> std::string ShortestText(T value)
{
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

template <class T> std::string NamedValuesText(const std::vector<Selka::Selka2FieldValue<T>>& values)
{
    std::string text;
    for (const Selka::Selka2FieldValue<T>& item : values) {
        // The key as the list writes it, then the value.
        const std::string written = Selka::Selka2FieldValue<T>(item.key, T{}).ToString();
        text += (text.empty() ? "" : ",") + written.substr(0, written.rfind('=') + 1) + ShortestText(item.value);
    }
    return text;
}

} // namespace

std::string ValueText(const Selka::Selka2Object* object, const Reflection::Field& field)
{
    const TypeInfo& type = field.GetTypeInfo();
    const auto value = [&]() { return field.GetTypedValue(object, type); };
    switch (Selka::GetValueType(type)) {
    case Selka::ValueType::Float: return ShortestText(*static_cast<const float*>(value()));
    case Selka::ValueType::Double: return ShortestText(*static_cast<const double*>(value()));
    // Read back as a double, as Convert reads it.
    case Selka::ValueType::LongDouble:
        return ShortestText(static_cast<double>(*static_cast<const long double*>(value())));
    case Selka::ValueType::FloatList: {
        std::string text;
        for (const float item : *static_cast<const std::vector<float>*>(value()))
            text += (text.empty() ? "" : ",") + ShortestText(item);
        return text;
    }
    case Selka::ValueType::FloatPairs:
        return NamedValuesText(*static_cast<const std::vector<Selka::Selka2FieldValue<float>>*>(value()));
    case Selka::ValueType::DoublePairs:
        return NamedValuesText(*static_cast<const std::vector<Selka::Selka2FieldValue<double>>*>(value()));
    default: return Selka::Selka2Converter::ToString(object, field);
    }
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
