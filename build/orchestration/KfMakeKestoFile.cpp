#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <iterator>
#include <system_error>

#include <QFile>
#include <QString>

#include "build/orchestration/KfBuildTexts.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"
#include "model/SdkVersionTable.h"
#include "project/core/KfCoreManager.h"
#include "runtime/utf/QivUtf.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::LogType;
using SprockQt::FileUtility;

namespace {

// The header column of a KCB that holds the identity of its cue sheet.
constexpr std::int32_t kKcbGuidColumn = 26;
// Files from this size on are beyond what the runtime's 32-bit sizes can address.
constexpr long long kMaxKcbFileSize = 0xFFFFFFFFLL;

} // namespace

KfMakeKestoFile::KfMakeKestoFile(KfCore::KfCoreManager* coreManager)
    : KfBuildMessageList(nullptr), mCoreManager(coreManager), mBanksOfKcb(std::make_unique<OutputGroup>())
{
    // A new run looks through the folders it writes for what an ended run left.
    ForgetStrayScans();
    InitializeProjectObjects(coreManager != nullptr ? coreManager->GetRootObject() : nullptr);
}

KfMakeKestoFile::~KfMakeKestoFile() = default;

void KfMakeKestoFile::InitializeProjectObjects(Selka::Selka2Object* root)
{
    mProject = KfCore::FindChildObject<KfCore::KfOoProjectV2>(root, false, false);
    mGlobalFolder = KfCore::FindChildObject<KfCore::KfOoGlobalFolder>(root, false, false);
    mLanguageSettingFolder = KfCore::FindChildObject<KfCore::KfOoLanguageSettingFolder>(mGlobalFolder, false, false);
    mUserSettings = KfCore::FindChildObject<KfCore::KfOoUserSettings>(root, false, false);
    mLanguageSettings.clear();
    if (mLanguageSettingFolder != nullptr) {
        Selka::NodeList found;
        Selka::CollectChildrenByType(mLanguageSettingFolder, found, TypeInfoOf<KfCore::KfOoLanguageSetting>(), true,
                                     false);
        for (Selka::Selka2Object* object : found)
            mLanguageSettings.push_back(static_cast<KfCore::KfOoLanguageSetting*>(object));
    }
}

std::uint32_t KfMakeKestoFile::GetPackedKcfVersion() const
{
    return mProject != nullptr ? mProject->GetExportKcfVersion() : 0xFFFFFFFFu;
}

std::uint32_t KfMakeKestoFile::GetPackedKcbVersion() const
{
    return mProject != nullptr ? mProject->GetExportKcbVersion() : 0xFFFFFFFFu;
}

KfCore::KfLanguageMaterialResolver KfMakeKestoFile::FindWaveformByMaterialPath(KfCore::KfOoLanguageSetting* language) const
{
    return KfCore::KfLanguageMaterialResolver(language, mLanguageSettings);
}

TomToBinary::BinaryMessageCallbacks KfMakeKestoFile::MakeConverterCallbacks()
{
    TomToBinary::BinaryMessageCallbacks callbacks;
    callbacks.error = [this](const std::string& text) { ReportError(text); };
    callbacks.warning = [this](const std::string& text) { ReportWarning(text); };
    callbacks.information = [this](const std::string& text) { AddSubMessage(LogType::Debug, text); };
    return callbacks;
}

void KfMakeKestoFile::RouteWaveBankMaker(KfBuildMessageList& waveBankMaker)
{
    // The maker posts under the lock of every list: its messages go straight
    // to this worker's callbacks, never through this worker's own posting.
    waveBankMaker.SetCallback([this](LogType level, const std::string& text) {
        if (MainCallback)
            MainCallback(level, text);
    });
    waveBankMaker.SetSubCallback([this](LogType level, const std::string& text) {
        if (SubCallback)
            SubCallback(level, text);
    });
    const std::uint64_t totalBefore = ProgressMax;
    const std::uint64_t doneBefore = ProgressValue;
    waveBankMaker.SetProgressCallback([this, totalBefore, doneBefore](std::uint64_t done, std::uint64_t total,
                                                                       bool& stop) {
        ProgressMax = totalBefore + total;
        stop = SetProgress(doneBefore + done);
    });
}

void KfMakeKestoFile::ReportError(const std::string& text)
{
    AddSubMessage(LogType::Error, text);
    AddDetailLine(text);
}

void KfMakeKestoFile::ReportWarning(const std::string& text)
{
    AddSubMessage(LogType::Warning, text);
    AddDetailLine(text);
}

void KfMakeKestoFile::GetExistingKcbGuid(std::string path, qiv_uuid& identity)
{
    qiv_uuid::CreateNil(identity);
    const long long size = FileUtility::IsDirectory(path) ? 0 : FileUtility::GetFileSize(path);
    if (size <= 0)
        return;
    if (size >= kMaxKcbFileSize) {
        AddMessage(LogType::Error,
                   TranslateBuildText("The file size exceeds the maximum size that the Kesto library can handle."));
        return;
    }
    QFile file;
    if (!FileUtility::OpenForReading(file, path, static_cast<unsigned long long>(kMaxKcbFileSize)))
        return;
    // The header row lies at the table's start; the rest of the file (the
    // nested tables and the embedded wave bank) is never needed here.
    const QByteArray head = file.read(std::min<long long>(size, QIVUTF_MAX_FIRST_ROW_END));
    const std::int32_t workSize = qivUtf_CalculateWorkSize(head.constData(), head.size());
    if (workSize < 0)
        return;
    std::vector<unsigned char> work(static_cast<std::size_t>(workSize));
    const QivUtfHn table = qivUtf_Open(head.constData(), head.size(), work.data(), workSize);
    if (table == nullptr || qivUtf_GetNumColumns(table) <= kKcbGuidColumn)
        return;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    if (!qivUtf_GetFirstRowData(table, kKcbGuidColumn, &offset, &length) || length != sizeof(qiv_uuid))
        return;
    const std::int64_t position = qivUtf_GetDataPoolPosition(table) + offset;
    const std::int64_t end = position + static_cast<std::int64_t>(sizeof(qiv_uuid));
    if (end > size || end > qivUtf_GetTableEnd(table) || !file.seek(position))
        return;
    std::array<char, sizeof(qiv_uuid)> bytes{};
    if (file.read(bytes.data(), bytes.size()) != static_cast<qint64>(bytes.size()))
        return;
    // The table holds the identity as the identity's own 16 bytes.
    static_assert(std::is_trivially_copyable_v<qiv_uuid>);
    std::memcpy(&identity, bytes.data(), bytes.size());
}

bool KfMakeKestoFile::IsSameAsFileText(std::string path, std::iostream& text)
{
    std::string fileText;
    try {
        fileText = FileUtility::ReadTextFile(path, "UTF-8");
    } catch (const std::system_error& error) {
        AddSubMessage(LogType::Error, error.what());
        return false;
    }
    const std::iostream::pos_type start = text.tellg();
    const std::string streamText{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
    text.clear();
    if (start != std::iostream::pos_type(-1))
        text.seekg(start);
    return fileText == streamText;
}

bool KfMakeKestoFile::IsSoundProgramCueSheetName(const std::string& name)
{
    for (const char* marker : {"__pcs_sp_", "__pcs_spb_", "__bcs_spb_"}) {
        if (name.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

bool KfMakeKestoFile::IsSameIdentity(const qiv_uuid& a, const qiv_uuid& b)
{
    if (qiv_uuid::Compare(a, b) == 0)
        return true;
    qiv_uuid swapped;
    qiv_uuid::SwapByteOrder(b, swapped);
    return qiv_uuid::Compare(a, swapped) == 0;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
