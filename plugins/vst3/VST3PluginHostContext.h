#pragma once

#include <atomic>
#include <string>

#include "plugins/vst3/VST3Plugin.h"
#include "plugins/vst3/Vst3HostObjects.h"
#include "runtime/plugin/Vst3Controller.h"
#include "runtime/plugin/Vst3View.h"

namespace Qivx::SprockQt {

// The host as one plug-in sees it: the context of initialize, the
// component handler of its controller and the frame of its editor. Most
// calls are only traced; edits and restart requests go to the plug-in's
// instance once it is linked, and size requests to the view. Calls arrive
// on the plug-in's threads.
class VST3Plugin::HostContext
    : public FObjectWith<Vst3::IHostApplication, Vst3::IComponentHandler, Vst3::IComponentHandler2,
                         Vst3::IUnitHandler, Vst3::IUnitHandler2, Vst3::IPlugFrame> {
public:
    explicit HostContext(std::string hostName);
    ~HostContext() override;

    // Until set (and again once unset), calls reach no instance.
    void SetPlugin(VST3Plugin* plugin) { plugin_ = plugin; }
    void SetResizeListener(EditorResizeListener* listener) { resizeListener_ = listener; }

    FClassID isA() const override { return "HostContext"; }
    FClassID baseClass() const override { return "FObject"; }
    Vst3::tresult queryInterface(const Vst3::TUID iid, void** object) override;

    Vst3::tresult getName(Vst3::String128 name) override;
    Vst3::tresult createInstance(const Vst3::TUID cid, const Vst3::TUID iid, void** object) override;

    Vst3::tresult beginEdit(Vst3::ParamID id) override;
    Vst3::tresult performEdit(Vst3::ParamID id, Vst3::ParamValue valueNormalized) override;
    Vst3::tresult endEdit(Vst3::ParamID id) override;
    Vst3::tresult restartComponent(Vst3::int32 flags) override;

    Vst3::tresult setDirty(Vst3::TBool state) override;
    Vst3::tresult requestOpenEditor(Vst3::FIDString name) override;
    Vst3::tresult startGroupEdit() override;
    Vst3::tresult finishGroupEdit() override;

    Vst3::tresult notifyUnitSelection(Vst3::UnitID unitId) override;
    Vst3::tresult notifyProgramListChange(Vst3::ProgramListID listId, Vst3::int32 programIndex) override;
    Vst3::tresult notifyUnitByBusChange() override;

    Vst3::tresult resizeView(Vst3::IPlugView* view, Vst3::ViewRect* newSize) override;

    // The names of the restart flags set, joined by ", ".
    static std::string RestartFlagNames(Vst3::int32 flags);

private:
    std::atomic<VST3Plugin*> plugin_{nullptr};
    std::atomic<EditorResizeListener*> resizeListener_{nullptr};
    const std::string hostName_;
};

} // namespace Qivx::SprockQt
