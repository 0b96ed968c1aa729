#include "registry/metadata/MetaKfOoIrReverb.h"

#include "model/KfOoDspFx.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfTranslationContext.h"
#include "registry/metadata/MetaKfOoDspFxRows.h"
#include "registry/metadata/MetaKfOoFileInfoRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;

void MetaKfOoDspFxIRReverb_Register()
{
    using C = KfOoDspFxIRReverb;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    // Written on every save, defaults included.
#define QIV_KF_IR_ROW(Name) meta.Field(#Name, &C::Get##Name, &C::Set##Name, Saved);
    QIV_KF_IR_ROW(Dry)
    QIV_KF_IR_ROW(Wet)
    QIV_KF_IR_ROW(ReverbGain)
    QIV_KF_IR_ROW(InputSeparationRatio)
    QIV_KF_IR_ROW(FrontInput)
    QIV_KF_IR_ROW(CenterInput)
    QIV_KF_IR_ROW(SurroundInput)
    QIV_KF_IR_ROW(SurroundBackInput)
    QIV_KF_IR_ROW(FrontOutput)
    QIV_KF_IR_ROW(CenterOutput)
    QIV_KF_IR_ROW(SurroundOutput)
    QIV_KF_IR_ROW(SurroundBackOutput)
    QIV_KF_IR_ROW(IrIndex)
    QIV_KF_IR_ROW(BlockSize)
    QIV_KF_IR_ROW(NumMaxIRBlocks)
#undef QIV_KF_IR_ROW
    AddRendererPluginBases(meta);
    meta.ClassAttributes(LocalizeText("IR Reverb"));
    meta.Register();
}

void MetaKfOoIRReverbItem_Register()
{
    using C = KfOoIRReverbItem;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    meta.Field("IRWaveName", &C::GetIRWaveName, &C::SetIRWaveName, Saved);
    meta.Bases<KfOoBase>();
    meta.Register();
}

void MetaKfOoIRReverbItemFolder_Register()
{
    using C = KfOoIRReverbItemFolder;
    KfClassRegistration<C> meta(kGenericTranslationContext);
    AddFileVersionRows(meta);
    AddIsEditedRow(meta, OmitDefault);
    meta.Field("BlockSize", &C::GetBlockSize, &C::SetBlockSize, SavedOmitDefault);
    // Set by the reader from where it found the file.
    meta.Field("IRFolderAbsolutePath", &C::GetIRFolderAbsolutePath, &C::SetIRFolderAbsolutePath, OmitDefault);
    meta.Bases<KfOoBase, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText("IRReverbItemFolder"));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
