#include "plugins/vst3/VST3PluginFactory.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "plugins/vst3/VST3Module.h"
#include "plugins/PluginText.h"
#include "plugins/vst3/Vst3Trace.h"

namespace Qivx::SprockQt {

using namespace Vst3;

namespace {

std::vector<std::string> SplitSubCategories(const std::string& text)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    std::size_t start = 0;
    for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string FieldText(const char* text, std::size_t size) { return FixedText(text, size); }
std::string FieldText(const char16_t* text, std::size_t size) { return Utf16Text(text, size); }

// The fields of a PClassInfo2 or a PClassInfoW, whose texts differ only in
// their width.
template <class Described>
void TakeClassInfo(const Described& c, VST3ClassInfo& info)
{
    std::memcpy(info.classId.data(), c.cid, sizeof c.cid);
    info.cardinality = c.cardinality;
    info.category = FixedText(c.category, sizeof c.category);
    info.name = FieldText(c.name, std::size(c.name));
    info.vendor = FieldText(c.vendor, std::size(c.vendor));
    info.version = FieldText(c.version, std::size(c.version));
    info.sdkVersion = FieldText(c.sdkVersion, std::size(c.sdkVersion));
    info.subCategories = SplitSubCategories(FixedText(c.subCategories, sizeof c.subCategories));
    info.classFlags = c.classFlags;
}

// The class as the most detailed description the factory gives; false when
// none describes it.
bool ReadClassInfo(IPluginFactory* factory, int32 index, VST3ClassInfo& info)
{
    if (IPtr<IPluginFactory3> factory3 = QueryInterface<IPluginFactory3>(factory)) {
        WithSlack<PClassInfoW> c;
        if (factory3->getClassInfoUnicode(index, &c.value) == kResultOk) {
            TakeClassInfo(c.value, info);
            return true;
        }
    }
    if (IPtr<IPluginFactory2> factory2 = QueryInterface<IPluginFactory2>(factory)) {
        WithSlack<PClassInfo2> c;
        if (factory2->getClassInfo2(index, &c.value) == kResultOk) {
            TakeClassInfo(c.value, info);
            return true;
        }
    }
    WithSlack<PClassInfo> c;
    if (factory->getClassInfo(index, &c.value) != kResultOk)
        return false;
    std::memcpy(info.classId.data(), c.value.cid, sizeof c.value.cid);
    info.cardinality = c.value.cardinality;
    info.category = FixedText(c.value.category, sizeof c.value.category);
    info.name = FixedText(c.value.name, sizeof c.value.name);
    return true;
}

} // namespace

VST3PluginFactory::VST3PluginFactory(std::string path) : path_(std::move(path)) {}

std::unique_ptr<VST3PluginFactory> VST3PluginFactory::Open(const std::string& path)
{
    std::shared_ptr<VST3Module> module = AcquireVST3Module(path);
    // From here the factory owns the count: its destruction releases it.
    std::unique_ptr<VST3PluginFactory> opened(new VST3PluginFactory(path));
    opened->factory_ = module->GetFactory();

    WithSlack<PFactoryInfo> info;
    if (opened->factory_->getFactoryInfo(&info.value) == kResultOk)
        opened->factoryInfo_ = info.value;
    // Texts cut at their field's size, so copies of the record stay within it.
    PFactoryInfo& kept = opened->factoryInfo_;
    kept.vendor[sizeof kept.vendor - 1] = 0;
    kept.url[sizeof kept.url - 1] = 0;
    kept.email[sizeof kept.email - 1] = 0;
    const std::string factoryVendor = FixedText(kept.vendor, sizeof kept.vendor);

    const int32 count = opened->factory_->countClasses();
    for (int32 index = 0; index < count; ++index) {
        VST3ClassInfo classInfo;
        if (!ReadClassInfo(opened->factory_, index, classInfo))
            continue;
        if (classInfo.vendor.empty())
            classInfo.vendor = factoryVendor;
        opened->classes_.push_back(std::move(classInfo));
    }
    TraceFactoryInfo(opened->factoryInfo_, opened->classes_);
    return opened;
}

VST3PluginFactory::~VST3PluginFactory() { ReleaseVST3Module(path_); }

std::unique_ptr<VST3Plugin> VST3PluginFactory::CreateByID(const VST3ClassId& classId,
                                                          const HostNameFunction& hostName) const
{
    auto found = std::find_if(classes_.begin(), classes_.end(),
                              [&classId](const VST3ClassInfo& info) { return info.classId == classId; });
    if (found == classes_.end())
        throw std::runtime_error("No specified id in this factory.");
    return CreateVST3Plugin(factory_, factoryInfo_, *found, hostName);
}

} // namespace Qivx::SprockQt
