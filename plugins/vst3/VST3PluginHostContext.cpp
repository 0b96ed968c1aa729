#include "plugins/vst3/VST3PluginHostContext.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "plugins/vst3/Vst3Trace.h"

namespace Qivx::SprockQt {

using namespace Vst3;

VST3Plugin::HostContext::HostContext(std::string hostName) : hostName_(std::move(hostName)) {}

VST3Plugin::HostContext::~HostContext() { Vst3Trace("Vst3Plugin::HostContext is now deleted."); }

tresult VST3Plugin::HostContext::queryInterface(const TUID iid, void** object)
{
    if (IidEquals(iid, FObject::iid))
        return AnswerInterface(static_cast<IDependent*>(this), object);
    if (IidEquals(iid, IHostApplication::iid))
        return AnswerInterface(static_cast<IHostApplication*>(this), object);
    if (IidEquals(iid, IComponentHandler::iid))
        return AnswerInterface(static_cast<IComponentHandler*>(this), object);
    if (IidEquals(iid, IComponentHandler2::iid))
        return AnswerInterface(static_cast<IComponentHandler2*>(this), object);
    if (IidEquals(iid, IUnitHandler::iid))
        return AnswerInterface(static_cast<IUnitHandler*>(this), object);
    if (IidEquals(iid, IUnitHandler2::iid))
        return AnswerInterface(static_cast<IUnitHandler2*>(this), object);
    if (IidEquals(iid, IPlugFrame::iid))
        return AnswerInterface(static_cast<IPlugFrame*>(this), object);
    return FObject::queryInterface(iid, object);
}

tresult VST3Plugin::HostContext::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    // Each byte widened to one unit, as many as fit before the terminator.
    const std::size_t units = std::min<std::size_t>(hostName_.size(), 127);
    for (std::size_t i = 0; i < units; ++i)
        name[i] = static_cast<unsigned char>(hostName_[i]);
    name[units] = 0;
    return kResultOk;
}

tresult VST3Plugin::HostContext::createInstance(const TUID cid, const TUID, void** object)
{
    if (!object)
        return kInvalidArgument;
    // The class decides; a plug-in may ask for either with any interface.
    if (cid && IidEquals(cid, IMessage::iid)) {
        *object = static_cast<IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (cid && IidEquals(cid, IAttributeList::iid)) {
        *object = static_cast<IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    *object = nullptr;
    return kNotImplemented;
}

tresult VST3Plugin::HostContext::beginEdit(ParamID id)
{
    Vst3TraceLine("Begin edit  [", id, "]");
    return kResultOk;
}

tresult VST3Plugin::HostContext::performEdit(ParamID id, ParamValue valueNormalized)
{
    Vst3TraceLine("Perform edit  [", id, "] [", valueNormalized, "]");
    if (VST3Plugin* plugin = plugin_.load())
        plugin->PushBackParameterChange(id, valueNormalized, 0);
    return kResultOk;
}

tresult VST3Plugin::HostContext::endEdit(ParamID id)
{
    Vst3TraceLine("End edit  [", id, "]");
    return kResultOk;
}

std::string VST3Plugin::HostContext::RestartFlagNames(int32 flags)
{
    static constexpr std::pair<int32, const char*> kNames[] = {
        {kReloadComponent, "Reload Component"},
        {kParamTitlesChanged, "Param Titles Changed"},
        {kParamValuesChanged, "Param Values Changed"},
        {kLatencyChanged, "Latency Changed"},
        {kMidiCCAssignmentChanged, "Midi CC Assignment Changed"},
        {kNoteExpressionChanged, "Note Expression Changed"},
        {kIoChanged, "IO Changed"},
        {kIoTitlesChanged, "IO Titles Changed"},
        {kPrefetchableSupportChanged, "Prefetchable Support Changed"},
        {kRoutingInfoChanged, "Routing Info Changed"},
    };
    std::string names;
    for (const auto& [flag, name] : kNames) {
        if (flags & flag)
            names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

tresult VST3Plugin::HostContext::restartComponent(int32 flags)
{
    Vst3TraceLine("Restart component  [", flags, "]");
    if (Vst3TraceEnabled())
        Vst3Trace("Restart request has come: " + RestartFlagNames(flags));
    VST3Plugin* plugin = plugin_.load();
    if (!plugin)
        return kResultOk;
    // A reload resumes the plug-in, which may fail; nothing may be thrown
    // back through the plug-in's own code.
    try {
        plugin->RestartComponent(flags);
    } catch (const std::exception& error) {
        Vst3Trace(std::string("Restart failed: ") + error.what());
        return kInternalError;
    }
    return kResultOk;
}

tresult VST3Plugin::HostContext::setDirty(TBool state)
{
    Vst3TraceLine("Plugin has dirty [", state ? 1 : 0, "]");
    return kResultOk;
}

tresult VST3Plugin::HostContext::requestOpenEditor(FIDString name)
{
    Vst3TraceLine("Open editor request has come [", name ? name : "", "]");
    return kResultOk;
}

tresult VST3Plugin::HostContext::startGroupEdit()
{
    Vst3Trace("Begin group edit");
    return kResultOk;
}

tresult VST3Plugin::HostContext::finishGroupEdit()
{
    Vst3Trace("End group edit");
    return kResultOk;
}

tresult VST3Plugin::HostContext::notifyUnitSelection(UnitID unitId)
{
    Vst3TraceLine("Notify Unit Selection [", unitId, "]");
    return kResultOk;
}

tresult VST3Plugin::HostContext::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    Vst3TraceLine("Notify ProgramList Change [", listId, "] [", programIndex, "]");
    return kResultOk;
}

tresult VST3Plugin::HostContext::notifyUnitByBusChange()
{
    Vst3Trace("Notify UnitByBus Change");
    return kResultOk;
}

tresult VST3Plugin::HostContext::resizeView(IPlugView* view, ViewRect* newSize)
{
    Vst3Trace("Resize view");
    if (!view || !newSize)
        return kInvalidArgument;
    if (EditorResizeListener* listener = resizeListener_.load())
        listener->OnEditorResize(*newSize);
    view->onSize(newSize);
    return kResultOk;
}

} // namespace Qivx::SprockQt
