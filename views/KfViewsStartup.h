#pragma once

namespace Qivx::Zel2::QivKestoForge::KfView {

// What a windowed program does once, after creating its application object
// and before showing anything: makes the object images of the library's
// resources reachable under ":/", lets the value conversions take a
// widget's QColor and gives plug-in editors the screens' scales. Later calls
// do nothing.
void InitializeViews();

} // namespace Qivx::Zel2::QivKestoForge::KfView
