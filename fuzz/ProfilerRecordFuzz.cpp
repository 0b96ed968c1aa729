// Monitor records of any bytes through the profiler's factory, and every
// field of every object made read back: nothing may be read outside the
// bytes given or the objects' own copies.
#include "fuzz/FuzzSupport.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/ParameterValue.h"
#include "tests/profiler/RuntimeRecordMix.h"
#include "tests/profiler/objects/generated/CommandTableCases.h"

#include <cstring>
#include <map>
#include <typeindex>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;

// The fields the command table gives each class, by type.
const std::map<std::type_index, const QivProfilerTest::ClassCase*>& FieldsByType()
{
    static const auto cases = [] {
        std::map<std::type_index, const QivProfilerTest::ClassCase*> byType;
        for (const QivProfilerTest::ClassCase& c : QivProfilerTest::TableClassCases())
            byType.emplace(*c.type, &c);
        return byType;
    }();
    return cases;
}

volatile std::uint64_t gSink = 0;

void Touch(const QivProfilerTest::FieldValue& value)
{
    std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::uint64_t>)
                gSink = gSink + v;
            else if constexpr (std::is_same_v<T, float>)
                gSink = gSink + static_cast<std::uint64_t>(v != v);
            else
                gSink = gSink + sizeof v;
        },
        value);
}

void ReadAll(const CommandBaseObject& object)
{
    const std::uint8_t* record = object.GetRecord();
    const std::size_t length = record != nullptr ? RecordLength(record) : 0;
    gSink = gSink + object.GetLogId() + object.GetTimeStamp() + object.GetCommandId();
    for (const ParameterEntry& entry : object.GetParameters()) {
        gSink = gSink + GetEncodedSize(entry);
        Array32 items;
        Vector3Array vectors;
        std::string text;
        GetParameterValue(entry, items);
        GetParameterValue(entry, vectors);
        GetParameterValue(entry, text);
        TakeParameterArray(entry, items);
        gSink = gSink + items.size() + vectors.size() + text.size();
    }
    const auto found = FieldsByType().find(std::type_index(typeid(object)));
    if (found != FieldsByType().end())
        for (const QivProfilerTest::FieldCase& field : found->second->fields)
            Touch(field.read(object));
    if (const auto* names = dynamic_cast<const ExKcbHn*>(&object))
        for (const auto& [key, name] : names->namesByKey)
            gSink = gSink + name.size() + std::size_t(key);
    if (const auto* bus = dynamic_cast<const KsrBusAnalyzeInfoAllCh*>(&object))
        gSink = gSink + bus->channelLevels.size() + bus->busName.size();
    if (const auto* change = dynamic_cast<const ChangesIgnored*>(&object))
        gSink = gSink + std::strlen(change->target.name);
    if (length > 0 && object.GetRecordCapacity() < length)
        __builtin_trap();
}

void Quiet(const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string seeds = QivFuzz::SeedFolder();
    if (!seeds.empty()) {
        // Records the runtime's own writer makes, alone and in runs, and one
        // of each family with texts, arrays and vectors.
        const std::vector<std::uint8_t> mix = QivProfilerTest::WriteRuntimeRecordMix(16);
        std::size_t at = 0;
        for (int i = 0; i < 8; ++i) {
            const std::size_t length = RecordLength(mix.data() + at);
            QivFuzz::WriteSeed(seeds, std::string(mix.begin() + std::ptrdiff_t(at), mix.begin() + std::ptrdiff_t(at + length)));
            at += length;
        }
        QivFuzz::WriteSeed(seeds, std::string(mix.begin(), mix.end()));
        for (const std::vector<std::uint8_t>& sample : QivProfilerTest::WriteCommandFamilySamples())
            QivFuzz::WriteSeed(seeds, std::string(sample.begin(), sample.end()));
        std::exit(0);
    }
    // The lines about broken records would fill the log.
    SetRecordReport(&Quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Copied so that a read past the input is a read past a heap block.
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const CommandBaseObjectPtr& object : CommandFactory::CreateList(bytes))
        ReadAll(*object);
    const CommandBaseObjectPtr single = CommandFactory::Create(bytes.data(), bytes.size());
    ReadAll(*single);
    return 0;
}
