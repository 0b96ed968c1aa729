#pragma once

// The codes of the preview events and listener notifications the
// preview's files raise and hear.
namespace Qivx::Zel2::QivKestoForge::KfPreview::KfPreviewCode {

inline constexpr int kConnected = 1;
inline constexpr int kDisconnected = 2;
inline constexpr int kResetAfterFailedConnection = 43;
inline constexpr int kInGameStopped = 45;
inline constexpr int kInGameStarted = 46;
inline constexpr int kPreviewData = 54;
inline constexpr int kSizeRefused = 56;
inline constexpr int kSessionPlayers = 59;
inline constexpr int kStopInGamePreview = 90;
inline constexpr int kInGameBinaries = 103;
inline constexpr int kStartInGamePreview = 108;

} // namespace Qivx::Zel2::QivKestoForge::KfPreview::KfPreviewCode
