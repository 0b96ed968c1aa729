#pragma once

#include <string>

#include "model/KfOoBase.h"

// Cue sheets, cue folders, bookmarks and build-cue information.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSheet : public KfOoBase, public IKfOoFolder, public IKfOoColor, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoCueSheet, "Qivx.QivKestoForge.KfCore.KfOoCueSheet")
public:
    KfOoBusMap* GetInheritedBusMap() const override;
};

class KfOoCueSheetFolder : public KfOoBaseFolder, public IKfOoFolder, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoCueSheetFolder, "Qivx.QivKestoForge.KfCore.KfOoCueSheetFolder")
public:
    KfOoBusMap* GetInheritedBusMap() const override;
};

class KfOoCueSheetSubFolder : public KfOoCueSheetFolder {
    QIV_SELKA_OBJECT(KfOoCueSheetSubFolder, "Qivx.QivKestoForge.KfCore.KfOoCueSheetSubFolder")
};

class KfOoCueFolder : public KfOoBase, public IKfOoFolder, public IKfOoColor, public IKfOoBusMapReferenceObject {
    QIV_SELKA_OBJECT(KfOoCueFolder, "Qivx.QivKestoForge.KfCore.KfOoCueFolder")
public:
    KfOoBusMap* GetInheritedBusMap() const override;
};

class KfOoCueFolderPrivate : public KfOoCueFolder {
    QIV_SELKA_OBJECT(KfOoCueFolderPrivate, "Qivx.QivKestoForge.KfCore.KfOoCueFolderPrivate")
};

class KfOoBookMark : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBookMark, "Qivx.QivKestoForge.KfCore.KfOoBookMark")
};

class KfOoBookMarkFolder : public KfOoBase, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoBookMarkFolder, "Qivx.QivKestoForge.KfCore.KfOoBookMarkFolder")
};

class KfOoBuildCueInfo : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBuildCueInfo, "Qivx.QivKestoForge.KfCore.KfOoBuildCueInfo")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
